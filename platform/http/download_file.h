// The file a download writes: a temp file beside the target that replaces the target only
// when Commit is called after the whole document has arrived. Anything else (a failure, an
// abort, a crash) leaves the target as it was; the destructor removes the temp file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korvane::platform {

class DownloadFile {
  public:
    // Creates the temp file beside `target`; Ok() tells whether that worked.
    explicit DownloadFile(std::string target);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool Ok() const { return file_ != nullptr; }
    // What failed, naming the file.
    const std::string& Error() const { return error_; }
    const std::string& TempPath() const { return tempPath_; }

    bool Write(std::string_view bytes);
    // Flushes the temp file to the disk and renames it over the target.
    bool Commit();

  private:
    void Fail(const std::string& what, int error);

    std::string target_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

}  // namespace korvane::platform
