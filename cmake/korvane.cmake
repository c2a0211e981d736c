# Helpers shared by every folder's CMakeLists.txt.

# korvane_unity_build(TARGET): the target's sources are compiled eight to a translation
# unit. A source file spends most of its compile time parsing the same headers and
# generating the same inline code of the standard library (and GoogleTest) as its
# neighbours; eight together do it once (the daemon's tests: 60 CPU-seconds for six files
# apart, 27 together). Every library and test binary is built so; the files of one target
# keep their file-local helpers apart by name, as one unit sees them all.
option(KORVANE_UNITY_BUILD "Compile the libraries and test binaries eight source files to a unit" ON)
function(korvane_unity_build target)
    if(KORVANE_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# korvane_library(NAME SOURCES src... [DEPS lib...])
# A static library whose headers are included from the source root ("foundation/trace.h").
function(korvane_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    korvane_unity_build(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# korvane_tool(NAME SOURCES src... [DEPS lib...]): an executable in build/bin.
function(korvane_tool name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    # Every program shares the foundation's start-up switches (the trace).
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvane_foundation Threads::Threads)
endfunction()

# korvane_test_precompiled_headers(TARGET): GoogleTest, GoogleMock and the standard headers
# the tests use most are parsed once, in one precompiled header that every test binary
# shares; parsing them again in each of the ~200 test files cost more CPU time than any
# other step of a cold build.
# The header is made by a small program of its own, so that it is compiled as position-
# independent executable code like the tests; the Qt tests (position-independent library
# code, as Qt requires) parse their headers themselves.
function(korvane_test_precompiled_headers target deps)
    if(NOT KORVANE_PRECOMPILED_HEADERS OR deps MATCHES "Qt6::")
        return()
    endif()
    if(NOT TARGET korvane_test_pch)
        add_executable(korvane_test_pch ${PROJECT_SOURCE_DIR}/tests/support/precompiled.cpp)
        # A build helper, not a program: it stays out of build/bin.
        set_target_properties(korvane_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                              ${CMAKE_CURRENT_BINARY_DIR})
        target_link_libraries(korvane_test_pch PRIVATE GTest::gtest GTest::gmock)
        # The same definitions as every test file, so that the header is valid for all.
        target_compile_definitions(korvane_test_pch PRIVATE
            KORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests"
            KORVANE_BIN_DIR="${KORVANE_TEST_BIN_DIR}")
        target_precompile_headers(korvane_test_pch PRIVATE
            <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <atomic> <chrono> <cstdint>
            <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
            <sstream> <string> <thread> <utility> <vector>)
    endif()
    target_precompile_headers(${target} REUSE_FROM korvane_test_pch)
endfunction()

# korvane_test(NAME SOURCES src... [DEPS lib...]): a GoogleTest binary registered with CTest.
# Test binaries run from their own folder so that data fixtures resolve the same way
# under ctest and by hand; KORVANE_TEST_DATA points at tests/.
#
# SERIAL "Suite.*" names tests (a gtest filter) that measure real time: they run alone, so
# that the load of the other tests cannot starve them.
#
# COST N (about the seconds a test of the binary takes) lets CTest start the binary's tests
# before cheaper ones where it has no times of an earlier run yet (a fresh build): the long
# tests then do not start last and leave the other cores idle at the end.
#
# The tests of a binary are listed when ctest runs (PRE_TEST), not as a step of the build:
# listing a sanitizer binary's tests on a busy machine can take long, and that must never
# fail a build. The list is kept until the binary changes.
# A test's time limit only catches a hang: a loaded machine (or two slow cores) stretches the
# tests that start the daemon a dozen times several-fold, and that must not fail them.
set(KORVANE_TEST_TIMEOUT 900)

function(korvane_test name)
    cmake_parse_arguments(ARG "" "SERIAL;COST" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                          Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        KORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests"
        KORVANE_BIN_DIR="${KORVANE_TEST_BIN_DIR}")
    korvane_test_precompiled_headers(${name} "${ARG_DEPS}")
    korvane_unity_build(${name})
    korvane_test_in_private_home(${name})
    if(ARG_SERIAL)
        gtest_discover_tests(${name} TEST_FILTER "-${ARG_SERIAL}" TEST_LIST ${name}_parallel
                             DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                             PROPERTIES TIMEOUT ${KORVANE_TEST_TIMEOUT} COST ${ARG_COST})
        gtest_discover_tests(${name} TEST_FILTER "${ARG_SERIAL}" TEST_LIST ${name}_serial
                             DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                             PROPERTIES TIMEOUT ${KORVANE_TEST_TIMEOUT} RUN_SERIAL TRUE COST ${ARG_COST})
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                             PROPERTIES TIMEOUT ${KORVANE_TEST_TIMEOUT} COST ${ARG_COST})
    endif()
endfunction()

# Every test runs in a sandbox of its own:
# - a /dev/shm of its own (tests/support/private_shm.sh, a mount namespace with a fresh tmpfs):
#   the Linux CAPI library's machine-wide lock and shared memory, which every test program
#   that loads the library and every CAPI program a test starts (the simulator, kvdaemon,
#   kvcall, korvane2, tapihost) take, are the test's alone, so that no test waits for a lock
#   that another program of the machine holds or left taken, and none leaves it taken for
#   the others;
# - a home of its own (HOME and the XDG folders in a fresh temporary folder, with the test
#   fonts, tests/support/private_home.sh): nothing a test does reaches the user's real
#   settings, and tests running side by side share nothing there.
# A script test's command begins with ${KORVANE_TEST_SANDBOX}; a test program is started so
# through its target. KORVANE_PRIVATE_HOME is the same command, under its older name.
set(KORVANE_TEST_SANDBOX ${PROJECT_SOURCE_DIR}/tests/support/private_shm.sh
                         ${PROJECT_SOURCE_DIR}/tests/support/private_home.sh)
set(KORVANE_PRIVATE_HOME ${KORVANE_TEST_SANDBOX})
function(korvane_test_in_private_home target)
    # CTest and the listing of a program's tests put this in front of the program.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${KORVANE_TEST_SANDBOX}")
endfunction()

# korvane_bench(NAME [QT_APPLICATION] SOURCES src... [DEPS lib...]): a Google Benchmark binary;
# QT_APPLICATION runs its benchmarks inside a QApplication (Qt's offscreen platform by default).
function(korvane_bench name)
    cmake_parse_arguments(ARG "QT_APPLICATION" "" "SOURCES;DEPS" ${ARGN})
    find_package(benchmark REQUIRED)
    if(ARG_QT_APPLICATION)
        # The benchmarks run inside a QApplication that main() owns and ends before exit.
        find_package(Qt6 REQUIRED COMPONENTS Widgets)
        add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/qt_benchmark_main.cpp)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# korvane_fuzz(NAME SOURCES src... [DEPS lib...]): a libFuzzer target; its seed corpus is
# fuzz/corpus/NAME.
function(korvane_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} -fsanitize=fuzzer Threads::Threads)
    # scripts/fuzz builds only this aggregate, so the fuzz build compiles what the targets
    # link and not the windows, tools and tests.
    if(NOT TARGET fuzz_targets)
        add_custom_target(fuzz_targets)
    endif()
    add_dependencies(fuzz_targets ${name})
endfunction()

# korvane_add_child_folders(): add_subdirectory() for every child folder that has a
# CMakeLists.txt, so that a new backend or tool needs no edit of its parent.
macro(korvane_add_child_folders)
    file(GLOB _korvane_children LIST_DIRECTORIES true CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_child ${_korvane_children})
        if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endmacro()

# korvane_folder_library(NAME DIR [RECURSE] [DEPS lib...]): the library of one subsystem
# folder, made of every .cpp directly in DIR, or with RECURSE of every .cpp below DIR (a
# subsystem split into subfolders by subject is still one library). Nothing is made while
# the folder has no sources yet.
function(korvane_folder_library name dir)
    cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    endif()
    if(sources)
        korvane_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# korvane_folder_tests(NAME [DEPS lib...]): one test binary of every *_test.cpp below the
# current tests folder.
function(korvane_folder_tests name)
    cmake_parse_arguments(ARG "" "COST" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(sources)
        korvane_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS} COST ${ARG_COST})
    endif()
endfunction()

# korvane_qt_precompiled_headers(TARGET...): the Qt Widgets headers that the windows' code
# includes most are parsed once, in one precompiled header that the windows' libraries share
# (the first library's): a source file of the windows spends most of its compile time in
# them. Each test target has one of its own that holds GoogleTest's and QtTest's as well
# (QtTest's headers take the test folder's paths, which differ between the test targets).
function(korvane_qt_precompiled_headers)
    if(NOT KORVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    set(qt_headers
        <QAction> <QApplication> <QComboBox> <QDialog> <QFontMetrics> <QFrame> <QGroupBox>
        <QGuiApplication> <QHeaderView> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget>
        <QMenu> <QMessageBox> <QObject> <QPainter> <QPixmap> <QPoint> <QPointer> <QPushButton>
        <QScreen> <QString> <QStringList> <QStyle> <QTabWidget> <QTimer> <QToolButton> <QUrl>
        <QVBoxLayout> <QWidget>
        <functional> <memory> <string> <vector>)
    set(library_header_owner "")
    foreach(target ${ARGN})
        if(NOT TARGET ${target})
            continue()
        endif()
        if(target MATCHES "_test$")
            target_precompile_headers(${target} PRIVATE ${qt_headers} <QTest> <gtest/gtest.h>
                                      <gmock/gmock.h>)
        elseif(library_header_owner STREQUAL "")
            target_precompile_headers(${target} PRIVATE ${qt_headers})
            set(library_header_owner ${target})
        else()
            target_precompile_headers(${target} REUSE_FROM ${library_header_owner})
        endif()
    endforeach()
endfunction()

# korvane_link_capi_library(TARGET...): links the Linux CAPI library into the test and
# benchmark programs that call it themselves (its message coder, a client of the simulator).
# Such a program loads the library before main, and the library takes its machine-wide lock
# as it is loaded: a lock left taken by a killed CAPI program would hang the program, and
# ctest's listing of its tests, without a word. The guard linked in with the library tries
# the lock before any library is initialised, and ends the program with the way out instead.
function(korvane_link_capi_library)
    find_library(CAPI20_LIBRARY capi20 REQUIRED)
    foreach(target ${ARGN})
        if(TARGET ${target})
            target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/capi_lock_guard.cpp)
            target_link_libraries(${target} PRIVATE korvane_capi_shared_lock ${CAPI20_LIBRARY})
        endif()
    endforeach()
endfunction()
