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
// alaw2wav reads its input in blocks of this size (32 s of A-law).
constexpr std::size_t kReadBlock = 256 * 1024;
// The most A-law a WAV file can take: its 16-bit samples and header within the RIFF's 4 GiB.
constexpr std::size_t kMaxAlawBytes = (std::size_t{0xFFFFFFFF} - 64) / 2;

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
    // The input is read in blocks as it is converted, never whole: an hour is 28.8 MB.
    platform::FileInPieces input;
    openInPieces(args[0], kMaxAlawBytes, input);
    writeThroughTemporary(args[1], [&](const std::string& temporary) {
        TWaveStream out;
        out.OpenWrite(temporary, 0, WaveFormats[2]);
        std::vector<std::uint8_t> alaw;
        alaw.reserve(kReadBlock);
        std::vector<std::int16_t> pcm(kReadBlock);
        bool ok = true;
        while (ok && !input.atEnd()) {
            alaw.clear();
            readPiece(input, alaw, kReadBlock);
            const int n = static_cast<int>(alaw.size());
            AlawToPcm(alaw.data(), n, pcm.data());
            int done = 0;
            out.Write(pcm.data(), 2 * n, done);
            ok = done == 2 * n;
        }
        return out.Close() && ok;
    });
    return 0;
}

}  // namespace korvane::kvaudio
