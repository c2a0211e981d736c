// kvaudio wav2alaw and alaw2wav: between WAV files and the B channel's A-law bytes.

#include <cstdint>
#include <fstream>
#include <ostream>
#include <vector>

#include "audio/codec/alaw.h"
#include "audio/file/wave_as_alaw_stream.h"
#include "audio/file/wave_stream.h"
#include "tool_files.h"
#include "tools/kvaudio/wave_check.h"
#include "voice_commands.h"

namespace korvane::kvaudio {
namespace {

constexpr int kChunk = 8000;  // one second of A-law

void expectTwo(const Arguments& args, const char* command) {
    if (args.size() != 2) {
        throw UsageError(std::string(command) + " takes an input and an output file");
    }
}

}  // namespace

int wavToAlaw(const Arguments& args, std::ostream& err) {
    expectTwo(args, "wav2alaw");
    // The input is opened (and refused) before any output exists.
    TWaveAsAlawStream input(args[0]);
    if (const std::string note = shortWaveNote(args[0]); !note.empty()) {
        err << "kvaudio: warning: " << note << "\n";
    }
    writeThroughTemporary(args[1], [&](const std::string& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        std::vector<std::uint8_t> buffer(kChunk);
        int done = 0;
        do {
            input.Read(buffer.data(), kChunk, done);
            out.write(reinterpret_cast<const char*>(buffer.data()), done);
        } while (done > 0);
        out.close();
        return static_cast<bool>(out);
    });
    return 0;
}

int alawToWav(const Arguments& args) {
    expectTwo(args, "alaw2wav");
    const std::vector<std::uint8_t> alaw = readWholeFile(args[0]);
    writeThroughTemporary(args[1], [&](const std::string& temporary) {
        TWaveStream out;
        out.OpenWrite(temporary, 0, WaveFormats[2]);
        std::vector<std::int16_t> pcm(kChunk);
        bool ok = true;
        for (std::size_t at = 0; at < alaw.size() && ok; at += kChunk) {
            const int n = static_cast<int>(std::min<std::size_t>(kChunk, alaw.size() - at));
            AlawToPcm(alaw.data() + at, n, pcm.data());
            int done = 0;
            out.Write(pcm.data(), 2 * n, done);
            ok = done == 2 * n;
        }
        return out.Close() && ok;
    });
    return 0;
}

}  // namespace korvane::kvaudio
