# Helpers shared by every folder's CMakeLists.txt.

# korvane_library(NAME SOURCES src... [DEPS lib...])
# A static library whose headers are included from the source root ("foundation/trace.h").
function(korvane_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# korvane_tool(NAME SOURCES src... [DEPS lib...]): an executable in build/bin.
function(korvane_tool name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
endfunction()

# korvane_test(NAME SOURCES src... [DEPS lib...]): a GoogleTest binary registered with CTest.
# Test binaries run from their own folder so that data fixtures resolve the same way
# under ctest and by hand; KORVANE_TEST_DATA points at tests/.
function(korvane_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                          Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        KORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests"
        KORVANE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# korvane_bench(NAME SOURCES src... [DEPS lib...]): a Google Benchmark binary.
function(korvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main
                                          Threads::Threads)
endfunction()

# korvane_fuzz(NAME SOURCES src... [DEPS lib...]): a libFuzzer target; its seed corpus is
# fuzz/corpus/NAME.
function(korvane_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} -fsanitize=fuzzer Threads::Threads)
endfunction()
