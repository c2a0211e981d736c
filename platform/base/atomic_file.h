#pragma once
// Whole-file reads bounded by a maximum size, and saves that never truncate what is on disk:
// the new content goes to a temp file beside the target, is flushed to the disk, and then
// renamed over the target. A crash at any moment leaves either the old or the new file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::platform {

// What a file operation was doing when it failed, without words: the user's messages are
// made of it in the user's language, the detail text is for the trace.
enum class IoStep : std::uint8_t {
    Unknown,
    Open,
    Read,
    Write,  // writing, flushing, closing, emptying or setting the permissions
    Create,
    MakeFolder,
    Examine,
    Lock,
    Rename,
    Remove,
    SetAside,
    TooLarge,    // error EFBIG: the file grew beyond what is read of it
    NotRegular,  // a folder, a device or a FIFO where a file belongs
    Link,        // a symbolic link where a file of our own belongs
};

// The result of a file operation: errno (0 = success) and a text that names the file and
// what failed, for the trace; the step and the file, for the user's message.
struct IoResult {
    IoResult() = default;
    IoResult(int failure, std::string text, IoStep failedStep = IoStep::Unknown,
             std::string file = {})
        : error(failure), detail(std::move(text)), step(failedStep), path(std::move(file)) {}

    int error = 0;
    std::string detail;
    IoStep step = IoStep::Unknown;
    std::string path;  // as the file system names it
    bool ok() const { return error == 0; }
};

// A failed step's result: errno, and `what` "path": the system's text of errno. `what` is
// one of the phrases "cannot open", "cannot read", ..., which also give the step.
IoResult ioFailure(int error, const std::string& what, const std::filesystem::path& path);

// The steps of an atomic save, in order. A fault-injection hook is called at each one; tests
// use it to simulate a crash (by throwing or by ending the process) in the middle of a save.
enum class SaveStep {
    TempCreated,  // the temp file exists and is empty
    HalfWritten,  // the first half of the content is in the temp file
    Written,      // all content is written and flushed, the temp file is still closed
    Renamed,      // the temp file has replaced the target
};
using SaveFaultHook = std::function<void(SaveStep)>;

// Sees every step of every atomic save of this process, after the save's own hook, with the
// file being saved. A program's test switch uses it to halt the program at a chosen step of
// its saves, so that a test can kill it there; an empty watcher ends the watching.
using SaveStepWatcher = std::function<void(SaveStep, const std::filesystem::path& target)>;
void watchEverySave(SaveStepWatcher watcher);
// The step's name as a trace shows it ("half written").
const char* saveStepName(SaveStep step);

// Reads the whole file into `out`, sized from the file. ENOENT when it does not exist; EFBIG
// when it holds more than maxBytes (then `out` is left empty). With `identity`, the status of
// the file that was read, taken from its descriptor after the read: the path may name a
// newer file by then.
IoResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out,
                       struct stat* identity = nullptr);
IoResult readWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                       std::vector<std::uint8_t>& out, struct stat* identity = nullptr);

// A file read front to back in pieces, for content too large to hold whole at once: opened
// and bounded as readWholeFile does (with the same errors), then read on demand.
class FileInPieces {
  public:
    FileInPieces() = default;
    ~FileInPieces();
    FileInPieces(const FileInPieces&) = delete;
    FileInPieces& operator=(const FileInPieces&) = delete;

    IoResult open(const std::filesystem::path& path, std::size_t maxBytes);
    // Appends up to `bytes` more bytes of the file to `out` (fewer at its end); EFBIG once
    // the file has grown beyond maxBytes.
    IoResult readMore(std::vector<std::uint8_t>& out, std::size_t bytes);
    // The file's end has been read.
    bool atEnd() const { return atEnd_; }
    // The file's size when it was opened.
    std::size_t sizeAtOpen() const { return sizeAtOpen_; }

  private:
    int fd_ = -1;
    std::filesystem::path path_;
    std::size_t maxBytes_ = 0;
    std::size_t read_ = 0;
    std::size_t sizeAtOpen_ = 0;
    bool atEnd_ = false;
};

// Writes `content` to `path` atomically with the given permission bits (for a new file), the
// parent folder is created (mode 0700) when it is missing. On failure the target is
// untouched and the temp file is removed.
IoResult writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode = 0600, const SaveFaultHook& hook = {});

// A save's content handed over in pieces, for content too large to build whole in memory
// first: the producer calls `write` with each piece in order; `write` returns false once a
// write has failed (the producer may stop then; what it writes after is dropped).
using ContentWrite = std::function<bool(std::string_view piece)>;
using ContentProducer = std::function<void(const ContentWrite& write)>;

// writeFileAtomically with the content from a producer. The hook's HalfWritten step comes
// after the first piece.
IoResult writeFileAtomicallyStreamed(const std::filesystem::path& path,
                                     const ContentProducer& produce, mode_t mode = 0600,
                                     const SaveFaultHook& hook = {});

// The file that a save of `path` replaces: the target of a symbolic link, else `path`. Its
// temp files lie beside it.
std::filesystem::path saveTarget(const std::filesystem::path& path);

// writeFileAtomically for files that users may have set up themselves: an existing file
// keeps its permission bits (a new one gets `newFileMode`), and a symbolic link is written
// through to its target instead of being replaced by a plain file.
IoResult replaceFileKeepingMode(const std::filesystem::path& path, std::string_view content,
                                mode_t newFileMode, const SaveFaultHook& hook = {});
IoResult replaceFileKeepingModeStreamed(const std::filesystem::path& path,
                                        const ContentProducer& produce, mode_t newFileMode,
                                        const SaveFaultHook& hook = {});

// writeFileAtomically for the program's own files (the lists of its data folder): a symbolic
// link at `path` is replaced by the new file, never written through, so that its target is
// left as it is; anything else that is no regular file is refused. The file gets `mode`
// whatever mode the file it replaces had: the program's own files stay private.
IoResult replaceOwnFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                        const SaveFaultHook& hook = {});
IoResult replaceOwnFileStreamed(const std::filesystem::path& path, const ContentProducer& produce,
                                mode_t mode, const SaveFaultHook& hook = {});

// Creates `folder` and its missing parents with mode 0700.
IoResult createFolders(const std::filesystem::path& folder);

// Removes the temp files that saves of `path` left behind when they died. A save under way
// holds its temp file locked until the rename, so its file is left alone.
void removeStaleTempFiles(const std::filesystem::path& path);

}  // namespace korvane::platform
