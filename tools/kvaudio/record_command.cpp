// kvaudio record: records two A-law sides through the call recorder, as a call delivers
// them: both sides in turn, 20 ms at a time.

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <vector>

#include "audio/codec/lame_interface.h"
#include "audio/recorder/alaw_mix_stream.h"
#include "audio/recorder/wav_mp3_select_stream.h"
#include "tool_files.h"
#include "voice_commands.h"

namespace korvane::kvaudio {
namespace {

// At 8000 bytes a second, 0.020 s makes 160 bytes.
constexpr std::size_t kBlock = 160;  // 20 ms of A-law

struct RecordOptions {
    // -1 stands for "not given"; parse refuses it, so record sees only 1, 2 or 3.
    int mode = -1;
    bool mp3 = false;
    std::vector<std::string> files;
};

// Options and files may come in any order. A word that is neither option counts as a file, so a
// mistyped option beside three files makes four and is refused.
RecordOptions parse(const Arguments& args) {
    RecordOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mp3") {
            o.mp3 = true;
        } else if (args[i] == "--mode") {
            if (i + 1 >= args.size()) {
                throw UsageError("--mode needs 1, 2 or 3");
            }
            const std::string& m = args[++i];
            if (m != "1" && m != "2" && m != "3") {
                throw UsageError("--mode is 1 (side 1), 2 (side 2) or 3 (both sides), not \"" + m +
                                 "\"");
            }
            // The check above leaves a single digit, so '3' - '0' gives 3.
            o.mode = m[0] - '0';
        } else {
            o.files.push_back(args[i]);
        }
    }
    if (o.mode < 0 || o.files.size() != 3) {
        throw UsageError("record takes --mode 1|2|3 [--mp3] SIDE1.al SIDE2.al OUT");
    }
    return o;
}

}  // namespace

int record(const Arguments& args, std::ostream& out, std::ostream& err) {
    const RecordOptions o = parse(args);
    // Both sides are in memory before the recorder is built, so the loop below never waits for a
    // file.
    const std::vector<std::uint8_t> side1 = readWholeFile(o.files[0]);
    const std::vector<std::uint8_t> side2 = readWholeFile(o.files[1]);
    const std::string wanted = o.files[2] + (o.mp3 ? ".mp3" : ".wav");
    // A missing encoder is only reported; the run goes on with the MP3 name and leaves the choice
    // of file to the recorder.
    if (o.mp3 && !LameEncoderAvailable()) {
        err << "kvaudio: the MP3 encoder (" << TLame_EncDllInterface::LibraryFileName()
            << ") cannot be loaded; recording as WAV\n";
    }

    // The recorder may fall back to a WAVE file beside the MP3 name.
    const bool takenBefore =
        pathTaken(wanted) || pathTaken(TWavMP3SelectStream::WavFileNameOf(wanted));
    // Built after the look at the paths, as otherwise the recording itself could be taken for an
    // older file.
    TAlawMixStream recorder(wanted, o.mp3, static_cast<std::uint8_t>(o.mode));
    // The recorder is asked for the name, as it may differ from the wanted one. Output, error text
    // and clean-up all use this name.
    const std::string written = recorder.FileName();
    // Runs until the longer side ends; the shorter one just stops being written. With 400 and 200
    // bytes the blocks are 160 and 160, then 160 and 40, then 80 and nothing.
    for (std::size_t at = 0; at < side1.size() || at < side2.size(); at += kBlock) {
        if (at < side1.size()) {
            recorder.WriteSide(1, side1.data() + at,
                               static_cast<int>(std::min(kBlock, side1.size() - at)));
        }
        if (at < side2.size()) {
            recorder.WriteSide(2, side2.data() + at,
                               static_cast<int>(std::min(kBlock, side2.size() - at)));
        }
    }
    // The result of Close decides whether the recording counts as written; takenBefore tells the
    // clean-up whether a file stood there already.
    if (!recorder.Close()) {
        removeUnfinished(written, takenBefore);
        throw ToolError("cannot write \"" + written + "\" (is the disk full?)");
    }
    out << written << "\n";
    return 0;
}

}  // namespace korvane::kvaudio
