/*
 * Carries out the kvaudio commands that use sound devices: playing a WAV file, sending the
 * microphone back to the loudspeaker, listing devices and sounding a beeper melody.
 * runSoundCommand picks the function by the command's name and turns what it throws into a message
 * and an exit status. play and duplex build a message loop before their devices and wait by
 * running it, so that messages are handled while sound flows. beep needs no loop and simply sleeps
 * for the length of its melody.
 */
#include "sound_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "audio/device/advanced_mixer.h"
#include "audio/device/advanced_player.h"
#include "audio/device/advanced_recorder.h"
#include "audio/device/advanced_wave.h"
#include "audio/device/beeper.h"
#include "audio/device/sound_backends.h"
#include "audio/file/acm_stream.h"
#include "audio/file/file_open_error.h"
#include "audio/file/wave_stream.h"
#include "foundation/text.h"
#include "platform/msg/message_loop.h"
#include "platform/sound/alsa/alsa_backend.h"
#include "platform/tone/null/null_tone.h"
#include "tools/kvaudio/voice_commands.h"
#include "tools/kvaudio/wave_check.h"

namespace korvane::kvaudio {

namespace {

namespace sound = platform::sound;

// A failure the user can act on; its text is the whole message.
class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value after an option, or an empty text when the option is absent.
std::string optionValue(const std::vector<std::string>& args, const std::string& option) {
    // The first occurrence counts, and the word after it is taken whatever it is: in "--device
    // --verbose" the device name is "--verbose". An empty value looks the same as an absent
    // option.
    const auto found = std::find(args.begin(), args.end(), option);
    if (found == args.end()) {
        return {};
    }
    if (found + 1 == args.end()) {
        throw UsageError(option + " needs a value");
    }
    return *(found + 1);
}

// Accepts digits with one optional minus in front: "12" and "-1" pass, "12a" does not. For "-"
// alone the range of digits is empty and all_of says true, hence the last test. The parameter is
// unsigned char because isdigit is undefined for negative values.
bool isNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; }) &&
           text != "-";
}

// The player's device for --device: a device number of the chosen sound system, or an ALSA
// PCM name that becomes the default device of an ALSA backend.
int chooseDevice(TAdvancedAudio& device, const std::string& name) {
    // -1 is the default device, as listDevices marks it.
    if (name.empty()) {
        return -1;
    }
    if (isNumber(name)) {
        // At most six characters keep std::stoi within an int, so it cannot throw here.
        if (name.size() > 6) {
            throw UsageError("--device " + name + " is not a device number");
        }
        return std::stoi(name);
    }
    // Any other text, such as "hw:0", is a PCM name. The backend gets it as its default device, so
    // the -1 returned here leads to that PCM. This must happen before the device is opened.
    sound::AlsaOptions options;
    options.defaultDevice = name;
    device.SetBackend(std::make_shared<sound::AlsaWaveBackend>(std::move(options)));
    return -1;
}

// The handler keeps a reference to err, so the stream must outlive the component. It is set
// without --verbose too and then drops the text. Trace texts are Windows-1252 and are converted
// for the terminal.
void traceTo(TComponentEx& component, std::ostream& err, bool verbose) {
    component.OnTrace = [&err, verbose](TComponent*, const std::string& text) {
        if (verbose) {
            err << cp1252ToUtf8(text) << "\n";
        }
    };
}

// Two results get a text of their own here; for the others the device is asked.
std::string openError(TAdvancedAudio& device, int result) {
    if (result == kAudioNoDevice) {
        return "no " + KindName(device.DeviceKind()) + " device";
    }
    if (result == kAudioAlreadyOpen) {
        return "the device is open already";
    }
    return device.ErrorText(result);
}

// Waits until the player has played everything, at most the time its queue lasts and five
// seconds more.
void drain(platform::MessageLoop& loop, TAdvancedPlayer& player) {
    const WaveFormatEx& format = player.Format();
    // With 32000 bytes pending at 16000 bytes a second this gives 2000 ms, so the wait ends after
    // 7 s at the latest. The 64-bit product keeps the multiplication by 1000 from overflowing an
    // int, and a rate of 0 is caught before the division.
    const auto queued = std::chrono::milliseconds(format.nAvgBytesPerSec == 0
                                                      ? 0
                                                      : std::int64_t{player.BytesPending()} * 1000 /
                                                            format.nAvgBytesPerSec);
    const auto until = std::chrono::steady_clock::now() + queued + std::chrono::seconds(5);
    // Leaves as soon as no buffer is pending. Reaching the time limit is not reported, so a device
    // that stalls cannot hang the command.
    while (player.BuffersPending() > 0 && std::chrono::steady_clock::now() < until) {
        loop.waitAndProcess(20);
    }
}

// 16-bit PCM with the rate and channels of `format`: what a file that is not PCM plays as.
WaveFormatEx pcm16Like(const WaveFormatEx& format) {
    // Stereo at 8000 Hz, for example, gives frames of 4 bytes and 32000 bytes a second.
    WaveFormatEx pcm;
    pcm.wFormatTag = kWaveFormatPcm;
    pcm.nChannels = format.nChannels;
    pcm.nSamplesPerSec = format.nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = static_cast<std::uint16_t>(2 * format.nChannels);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    return pcm;
}

int play(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The file has to come first, so a first word that begins with "--" is taken for a forgotten
    // file name.
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        throw UsageError("play needs a WAV file: kvaudio play FILE [--device NAME]");
    }
    // Only checks the words; the values are fetched below. If --device is the last word, the extra
    // step ends the loop and optionValue then reports the missing value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--device") {
            ++i;
        } else if (args[i] != "--verbose") {
            throw UsageError("play: unknown argument \"" + args[i] + "\"");
        }
    }
    const bool verbose = std::find(args.begin(), args.end(), "--verbose") != args.end();
    const std::string deviceName = optionValue(args, "--device");
    // Declared before the player, so it is destroyed after it.
    platform::MessageLoop loop;
    // Every WAV file the audio layer reads plays: PCM as it stands, anything else (G.711,
    // float, ...) converted to 16-bit PCM at its own rate.
    TAcmStream file;
    WaveFormatEx format;
    try {
        file.OpenRead(args[0], 0);
        format = file.Format();
        // The first opening tells the file's own format. A file that is not PCM is opened again
        // through the converter, and format then describes the bytes that Read delivers, which is
        // what the player must be opened with.
        if (format.wFormatTag != kWaveFormatPcm) {
            file.Close();
            format = pcm16Like(format);
            file.OpenReadAs(args[0], 0, format);
        }
    } catch (const EFOpenError& error) {
        // The advice to convert is added only when the format is the trouble, not for a missing
        // file, say.
        throw CommandError("cannot play \"" + args[0] + "\": " + error.what() +
                           (error.text() == kTextAcmUnsupported
                                ? " (convert it to PCM first, e.g. with sox)"
                                : ""));
    }
    if (const std::string note = shortWaveNote(args[0]); !note.empty()) {
        err << "kvaudio play: warning: " << note << "\n";
    }
    // The note is passed on as a message and does not stop the playing. With --device the default
    // is not asked about.
    if (deviceName.empty()) {
        std::string note;
        DefaultWaveBackend(&note);
        if (!note.empty()) {
            err << "kvaudio play: " << note << "\n";
        }
    }
    TAdvancedPlayer player;
    traceTo(player, err, verbose);
    // May replace the player's backend, so it stands before Open.
    const int deviceId = chooseDevice(player, deviceName);
    // A tenth of a second per buffer, and at least the 1000 bytes of a priming half.
    const int align = std::max<int>(format.nBlockAlign, 1);
    // Dividing and multiplying by align rounds down to whole frames: 11025 Hz, 16-bit mono has
    // 22050 bytes a second, so 2205 becomes 2204. 8000 Hz, 8-bit mono would give 800 and is raised
    // to 1000. An nBlockAlign of 0 counts as 1, so the division is always defined.
    const int bufferSize =
        std::max<int>(1000, static_cast<int>(format.nAvgBytesPerSec / 10) / align * align);
    const int result = player.Open(deviceId, format, bufferSize, 8);
    if (result != 0) {
        throw CommandError("cannot open the sound device: " + openError(player, result));
    }
    // The start primes the device with silence; after that only the file's data is played.
    player.PrimeWithSilence = false;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(bufferSize));
    std::int64_t played = 0;
    while (!file.Eof()) {
        int got = 0;
        file.Read(chunk.data(), bufferSize, got);
        // Also ends the loop when the file gives no data without having reported its end.
        if (got <= 0) {
            break;
        }
        int offset = 0;
        // The player may take only part of a chunk: if it takes 1000 of 1600 bytes, the next call
        // offers the 600 from offset 1000.
        while (offset < got) {
            int done = 0;
            player.WriteData(chunk.data() + offset, got - offset, done);
            if (done == 0) {
                // Nothing taken can mean two things. With less than a frame left, such as 2 bytes
                // of a 4-byte frame, waiting would never help and the rest is dropped. Otherwise
                // the loop runs for up to 50 ms and the same bytes are offered again.
                if (got - offset < align) {
                    break;  // a partial frame at the end
                }
                loop.waitAndProcess(50);
                continue;
            }
            offset += done;
            played += done;
        }
    }
    // Writing only queues the data, so the queue gets time to play out before Close.
    drain(loop, player);
    player.Close();
    if (verbose) {
        out << "played " << played << " bytes\n";
    }
    return 0;
}

int duplex(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string secondsText = optionValue(args, "--seconds");
    // The order matters: an absent option is empty and fails isNumber, and five characters at most
    // keep std::stoi in range. So "99999" is converted and then refused as above 3600.
    if (!isNumber(secondsText) || secondsText.size() > 5 || std::stoi(secondsText) < 1 ||
        std::stoi(secondsText) > 3600) {
        throw UsageError("duplex needs --seconds N with N from 1 to 3600");
    }
    const bool verbose = std::find(args.begin(), args.end(), "--verbose") != args.end();
    platform::MessageLoop loop;
    TAdvancedWave wave;
    traceTo(wave.Player(), err, verbose);
    traceTo(wave.Recorder(), err, verbose);
    int lastError = 0;
    // Open only says whether it worked; the code kept here supplies the text for the message
    // below.
    wave.OnError = [&lastError](TComponent*, std::int32_t code) { lastError = code; };
    wave.SetFormat(WaveFormats[2]);
    TWaveDeviceSettings settings;
    settings.Player = {-1, 8, 320};
    settings.Recorder = {-1, 8, 320};
    wave.SetDeviceSettings(settings);
    // Echo is what sends the recorded sound back to the player. This function touches no audio
    // itself and only counts the bytes.
    wave.Echo = true;
    std::int64_t recorded = 0;
    wave.OnDataRecorded = [&recorded](const std::uint8_t*, int size) { recorded += size; };
    if (!wave.Open()) {
        throw CommandError("cannot open the sound devices for full duplex: " +
                           wave.Player().ErrorText(lastError));
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(secondsText));
    // The time alone ends the run, checked after each turn of the loop. At 16000 bytes a second,
    // 10 seconds make about 160000 bytes.
    while (std::chrono::steady_clock::now() < until) {
        loop.waitAndProcess(50);
    }
    wave.Close();
    out << "recorded and played back " << recorded << " bytes in " << secondsText
        << " s (8000 Hz, 16-bit, mono)\n";
    return 0;
}

void listDevices(TAdvancedAudio& device, const std::string& title, std::ostream& out) {
    out << title << ":\n";
    const int count = device.DeviceCount();
    // Starts at -1 to ask for the default device as well, even when the count is 0. An id whose
    // capabilities cannot be read is left out.
    for (int id = -1; id < count; ++id) {
        // A new object for each id, so nothing of the previous device can show up in the next
        // line.
        TAudioDeviceCaps caps;
        if (device.GetDevCaps(id, caps) != 0) {
            continue;
        }
        out << "  " << id << "  " << cp1252ToUtf8(caps.ProductName);
        if (!caps.SystemName.empty()) {
            out << "  (" << caps.SystemName << ")";
        }
        if (caps.Destinations != 0) {
            out << "  " << caps.Destinations << " destinations";
        }
        out << (id == -1 ? "  [default]" : "") << "\n";
    }
    if (count == 0) {
        out << "  none\n";
    }
}

int devices(std::ostream& out, std::ostream& err) {
    platform::MessageLoop loop;
    std::string note;
    // The notes are part of this command's answer and go to out, while play sends its note to err.
    DefaultWaveBackend(&note);
    if (!note.empty()) {
        out << note << "\n";
    }
    DefaultMixerBackend(&note);
    if (!note.empty()) {
        out << note << "\n";
    }
    TAdvancedPlayer player;
    TAdvancedRecorder recorder;
    TAdvancedMixer mixer;
    // The element type is spelled out because three different pointer types would not agree on
    // one. Tracing with false keeps trace lines out of the listing.
    for (TComponentEx* component :
         std::initializer_list<TComponentEx*>{&player, &recorder, &mixer}) {
        traceTo(*component, err, false);
    }
    listDevices(player, "playback devices", out);
    listDevices(recorder, "recording devices", out);
    listDevices(mixer, "mixers", out);
    return 0;
}

// Takes a number or a name without regard to case; the result is always from 0 to
// kPresetSoundCount - 1.
int presetIndex(const std::string& name) {
    // Fewer than four characters keep std::stoi in range. A number outside the presets, such as 13
    // or -1, falls through to the names, matches none and is refused there.
    if (isNumber(name) && name.size() < 4) {
        const int index = std::stoi(name);
        if (index >= 0 && index < kPresetSoundCount) {
            return index;
        }
    }
    // The position is the preset's number, which beep casts to TPresetSound, so the order must
    // follow that type. An entry short would leave a null pointer for the comparison below.
    static const char* const names[kPresetSoundCount] = {
        "ok",   "error", "welcome", "emergency", "wrong",   "call", "official",
        "daze", "fall",  "chord",   "whisle",    "hanging", "climb"};
    std::string wanted = cp1252Lower(name);
    // An optional "ps" in front is dropped: "psOK" becomes "psok" and then "ok". No name in the
    // table begins with "ps" itself.
    if (wanted.rfind("ps", 0) == 0) {
        wanted = wanted.substr(2);
    }
    for (int i = 0; i < kPresetSoundCount; ++i) {
        if (wanted == names[i]) {
            return i;
        }
    }
    throw UsageError("unknown preset \"" + name +
                     "\": give 0..12 or a name (OK, Error, Welcome, Emergency, Wrong, Call, "
                     "Official, Daze, Fall, Chord, Whisle, Hanging, Climb)");
}

int beep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string preset = optionValue(args, "--preset");
    if (preset.empty()) {
        throw UsageError("beep needs --preset NAME|NUMBER");
    }
    const int index = presetIndex(preset);
    platform::tone::ToneOutputChoice choice = platform::tone::chooseToneOutput();
    std::shared_ptr<platform::tone::ToneOutput> output = std::move(choice.output);
    err << choice.note << "\n";
    // The null output makes no sound, so it is replaced by one that writes its lines to out. It
    // gets a clock that counts milliseconds from now, and each line is flushed so that it appears
    // in time with the melody.
    if (output->name() == "null") {
        const auto start = std::chrono::steady_clock::now();
        output = std::make_shared<platform::tone::NullToneOutput>(
            [start] {
                return static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
            },
            [&out](const std::string& line) { out << line << "\n"
                                                  << std::flush; });
    }
    TbtBeeper beeper(nullptr, output);
    std::uint32_t total = 0;
    // The durations are added up as milliseconds: tones of 100 and 200 make the sleep below 350 ms
    // long, with its margin of 50.
    for (const TCmd& cmd : PresetTones(static_cast<TPresetSound>(index))) {
        total += cmd.Duration;
    }
    beeper.PlayPreset(index);
    // The melody's own length; destroying the beeper then ends the last tone if it is late.
    std::this_thread::sleep_for(std::chrono::milliseconds(total + 50));
    return 0;
}

}  // namespace

const char* soundCommandsUsage() {
    return "  play FILE [--device NAME] [--verbose]\n"
           "      plays a WAV file through the sound card (PCM as it stands; G.711, float and\n"
           "      the other formats wav2alaw reads as 16-bit PCM); NAME is a device number or\n"
           "      an ALSA PCM name. The device starts with 2000 bytes of silence. Without a\n"
           "      sound card it says so and plays into the virtual device.\n"
           "  duplex --seconds N [--verbose]\n"
           "      records from the microphone and plays it back at once for N seconds\n"
           "  devices\n"
           "      lists the playback and recording devices and the mixers\n"
           "  beep --preset NAME|NUMBER\n"
           "      plays a beeper melody (0..12, or OK, Error, Welcome, ...) on the PC speaker\n"
           "  The sound system comes from KORVANE_SOUND (alsa, alsa:PCM, virtual, auto), the\n"
           "  mixer from KORVANE_MIXER, the speaker from KORVANE_TONE (null or a device).\n";
}

// Returns false only for a name it does not know, and leaves exitCode alone then, so that the
// caller can report the unknown command.
bool runSoundCommand(const std::string& command, const std::vector<std::string>& args,
                     std::ostream& out, std::ostream& err, int& exitCode) {
    try {
        if (command == "play") {
            exitCode = play(args, out, err);
        } else if (command == "duplex") {
            exitCode = duplex(args, out, err);
        } else if (command == "devices") {
            exitCode = devices(out, err);
        } else if (command == "beep") {
            exitCode = beep(args, out, err);
        } else {
            return false;
        }
    } catch (const UsageError& error) {
        // Wrong arguments give status 2 and point to the help; any other std::exception,
        // CommandError among them, gives 1 and its bare text.
        err << "kvaudio " << command << ": " << error.what() << " (see kvaudio --help)\n";
        exitCode = 2;
    } catch (const std::exception& error) {
        err << "kvaudio " << command << ": " << error.what() << "\n";
        exitCode = 1;
    }
    // Reached after a failure too: the command was known, and exitCode holds how it ended.
    return true;
}

}  // namespace korvane::kvaudio
