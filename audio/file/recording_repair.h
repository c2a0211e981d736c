#pragma once
// Mending a recording that its writer did not finish (the program was killed during the
// call): a WAVE file's header brings its sizes up to date only every few seconds, and an MP3
// file may end in the middle of a frame. The next start mends what the calls it journals
// name; a finished file is read and left untouched.

#include <string>

namespace korvane {

enum class TRecordingRepair {
    Sound,          // the file was whole already: nothing was written
    Mended,         // the header now tells the sample bytes the file holds, or a cut frame went
    NotARecording,  // no WAVE or MP3 file of the kind recordings are: left alone
    Failed,         // it could not be read or written; Detail says why
};

struct TRecordingRepairResult {
    TRecordingRepair Result = TRecordingRepair::Sound;
    std::string Detail;   // what was done or found, for the trace
    int ErrorNumber = 0;  // Failed: the errno of the call that failed
};

// Mends the recording at `path` (as the file system names it). Only a regular file of the
// user is opened, never through a symbolic link; a missing file is Failed with ENOENT.
TRecordingRepairResult MendUnfinishedRecording(const std::string& path);

}  // namespace korvane
