/*
 * Swaps a sound file lying directly in the program folder for the language module's file of the
 * same name, if there is one.
 */
#include "daemon/shipped_sounds.h"

#include <filesystem>
#include <system_error>

namespace korvane {

namespace fs = std::filesystem;

std::string LanguageVariantOf(const std::string& file, const std::string& programDir,
                              const ResModule& module) {
    if (file.empty() || programDir.empty() || !module || module->name().empty()) {
        return file;
    }
    std::error_code error;
    const fs::path path(file);
    // Compares the folders themselves, not their spelling; a failed comparison keeps the file as
    // given.
    if (!fs::equivalent(path.parent_path(), programDir, error) || error) {
        return file;
    }
    const fs::path variant = fs::path(resModulePath(module->name())) / path.filename();
    return fs::is_regular_file(variant, error) ? variant.string() : file;
}

}  // namespace korvane
