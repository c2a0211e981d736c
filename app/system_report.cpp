/*
 * Builds a text report of the program, its settings and its sound devices and writes it into the
 * trace. The daemon overload passes a function that fills TBugReportSources; the other overload
 * calls it only while the trace is on, has BugReportLines turn the result into lines and writes
 * them one by one. The sources hold plain pointers to the devices and a callback for the settings,
 * so what these refer to must live until the lines are built.
 */
#include "app/system_report.h"

#include <chrono>
#include <exception>
#include <string_view>

#include "audio/codec/lame_interface.h"
#include "audio/device/advanced_mixer.h"
#include "audio/device/advanced_wave.h"
#include "daemon/isdn_daemon.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/format.h"
#include "foundation/string_tools.h"
#include "foundation/system_info.h"
#include "foundation/trace.h"
#include "foundation/version_info.h"

namespace korvane {
namespace {

// The quotes and the equals sign belong to the match, so a value named "PasswordHint" is not taken
// for this one.
constexpr const char* kPasswordValue = "\"Password\"=";

// The cast keeps the bit pattern: a mask with its top bit set merely becomes a negative number.
std::string bits(std::uint32_t mask) {
    return IntToBitStr(static_cast<std::int32_t>(mask), 1, 32);
}

// strftime returns the number of characters written, which becomes the length; it returns 0 when
// the result does not fit into the 64 bytes, and the text is then empty.
std::string timeText(const std::tm& time, const char* format) {
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &time));
}

// "Device #n (name)" and the capabilities of every device the component has.
void appendDevices(TAdvancedAudio* audio, std::vector<std::string>& lines) {
    // The caller has already written the section's heading, which then stands alone.
    if (audio == nullptr || !audio->DevicesAvailable()) {
        return;
    }
    const int kind = audio->DeviceKind();
    for (int id = 0; id < audio->DeviceCount(); ++id) {
        TAudioDeviceCaps caps;
        audio->GetDevCaps(id, caps);  // a device that does not answer shows zeros
        lines.push_back(formatText("Device #%d (%s)", id, caps.ProductName.c_str()));
        lines.push_back(formatText("ManuId: %d", caps.ManufacturerId));
        lines.push_back(formatText("ProductId: %d", caps.ProductId));
        // The high byte is the major and the low byte the minor number, both in decimal: 0x030A
        // gives "3.10".
        lines.push_back(formatText("DriverVersion: %u.%u", (caps.DriverVersion >> 8) & 0xFF,
                                   caps.DriverVersion & 0xFF));
        // A mixer gets its support mask and destination count in place of channels and formats.
        if (kind == kDeviceKindMixer) {
            lines.push_back("Support: " + bits(caps.Support));
            lines.push_back(formatText("Destinations: %u", caps.Destinations));
            continue;
        }
        lines.push_back(formatText("Channels: %d", caps.Channels));
        lines.push_back("Formats: " + bits(caps.Formats));
        // The support mask is listed for output devices but not for input devices.
        if (kind == kDeviceKindWaveOut) {
            lines.push_back("Support: " + bits(caps.Support));
        }
    }
}

// Walks the fixed item indices, not what the card reports, so each line and control has its entry
// in the report. Without a mixer they are all listed as "not found", whereas appendDevices writes
// nothing for a null device.
void appendMixerEntries(TAdvancedMixer* mixer, std::vector<std::string>& lines) {
    lines.emplace_back("Mixer-Lines:");
    for (int index = DST_SPEAKER; index <= SRC_MIC; ++index) {
        const std::string name = MixerItemName(index);
        const auto line = mixer != nullptr ? mixer->MixerLineEntry(index) : std::nullopt;
        if (!line) {
            lines.push_back(name + " not found");
            continue;
        }
        lines.push_back(formatText(
            "%s = Dest: %.4x, Src: %.4x, LineID: %.4x, Line: %.4x, CmpType: %.4x, Channel: %.2x, "
            "Con: %.2x, Ctrl: %.2x, Name: %s, ShortName: %s",
            name.c_str(), line->destination, line->source, line->lineId, line->flags,
            line->componentType, line->channels, line->connections, line->controls,
            line->name.c_str(), line->shortName.c_str()));
    }
    lines.emplace_back("Mixer-Controls:");
    for (int index = CTRL_MASTER_VOLUME; index < kMixerControlCount; ++index) {
        const std::string name = MixerItemName(index);
        const auto control = mixer != nullptr ? mixer->MixerControlEntry(index) : std::nullopt;
        if (!control) {
            lines.push_back(name + " not found");
            continue;
        }
        lines.push_back(formatText("%s = CtrlID: %.4x, CtrlType: %.4x, Name: %s, ShortName: %s",
                                   name.c_str(), control->controlId, control->controlType,
                                   control->name.c_str(), control->shortName.c_str()));
    }
}

// The trace goes to support: the master user's password stays out of it.
void hidePasswords(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        // Searching backwards from position 0 can match only at the start of the line, so the same
        // text further inside a line is left alone. A line "Password"="abc" becomes
        // "Password"="(hidden)".
        if (line.rfind(kPasswordValue, 0) == 0) {
            // Keeps the value's name and replaces what follows it, in place.
            line.erase(std::string_view(kPasswordValue).size());
            line += "\"(hidden)\"";
        }
    }
}

std::tm localNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // Fills our own struct instead of the static one that localtime shares between callers.
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::string EncoderText(TLame_EncDllInterface& encoder) {
    // Loading comes first because the version and file name below are those of the loaded library.
    if (!encoder.Load()) {
        return "Lame_enc.dll not available";
    }
    TBeVersion version;
    encoder.Version(version);
    return formatText("Lame-Encoder available: DLL ver. %d.%d, engine ver. %d.%d (%s)",
                      version.byDLLMajorVersion, version.byDLLMinorVersion, version.byMajorVersion,
                      version.byMinorVersion, encoder.DllFileName().c_str());
}

std::vector<std::string> BugReportLines(const TBugReportSources& s) {
    std::vector<std::string> lines{
        "-BUGREPORT_START-",
        "Name=Korvane BugReport",
        "Version=" + s.Version,
        "Build=" + s.Build,
        "OS=" + s.Os,
        "MP3=" + s.Mp3,
        "ProgramPath=" + s.ProgramPath,
        "DbPath=" + s.DbPath,
        "MediaPath=" + s.MediaPath,
        "MessagePath=" + s.MessagePath,
        "",
        "-PERSON-",
        "Date=" + timeText(s.Now, "%d.%m.%Y"),
        "Time=" + timeText(s.Now, "%H:%M:%S"),
        "",
        "-REGISTRY_CONTENT-",
    };
    try {
        // The export fills a list of its own, which is joined to the report only after the
        // callback has returned. If it throws halfway, its partial lines are dropped and just the
        // error line appears. This matters for the password too, as the daemon's callback masks it
        // only after the whole key has been exported.
        std::vector<std::string> exported;
        if (s.ExportSettings) {
            s.ExportSettings(exported);
        }
        lines.insert(lines.end(), exported.begin(), exported.end());
    } catch (const std::exception& error) {
        lines.push_back(std::string("Fatal Error: ") + error.what());
    }
    lines.emplace_back();
    lines.emplace_back("-WAVEOUT-");
    appendDevices(s.WaveOut, lines);
    lines.emplace_back();
    lines.emplace_back("-WAVEIN-");
    appendDevices(s.WaveIn, lines);
    lines.emplace_back();
    lines.emplace_back("-MIXER-");
    appendDevices(s.Mixer, lines);
    appendMixerEntries(s.Mixer, lines);
    lines.emplace_back("-BUGREPORT_END-");
    return lines;
}

void WriteBugReport(const std::function<TBugReportSources()>& gather) {
    if (!DebugEnabled()) {
        return;  // the report would be written nowhere; spare the device queries
    }
    try {
        // All lines are built before the first one is written, so an error while gathering or
        // building leaves its message in the trace and no half report. gather is called inside the
        // try block for the same reason.
        for (const std::string& line : BugReportLines(gather())) {
            DebugWrite(line);
        }
    } catch (const std::exception& error) {
        DebugWrite(std::string("Ein schwerer Fehler ist aufgetreten: ") + error.what());
    }
}

void WriteBugReport(TISDNDaemon& daemon) {
    // Declared out here because the sources keep a pointer to the mixer that is still used after
    // the gathering function has returned.
    TAdvancedMixer mixer;
    TLame_EncDllInterface encoder;
    WriteBugReport([&] {
        TBugReportSources s;
        s.Version = daemon.Product().Version;
        s.Build = TAppVerInfo().FileVersion;
        s.Os = GetWindowsVersionText();
        s.Mp3 = EncoderText(encoder);
        s.ProgramPath = daemon.ProgramDir;
        s.DbPath = daemon.DatabaseDir;
        s.MediaPath = daemon.SoundDir;
        s.MessagePath = daemon.MessageDir;
        s.Now = localNow();
        // Runs later than the lines around it, when BugReportLines reaches the settings section;
        // the daemon is captured by reference and outlives that call.
        s.ExportSettings = [&daemon](std::vector<std::string>& lines) {
            TEZRegistry& store = daemon.SettingsStore();
            store.ExportKey(store.RootKey(), daemon.Product().RegistryRoot, lines);
            // Must follow ExportKey, since it changes the lines already in the list.
            hidePasswords(lines);
        };
        // Without a sound handler both pointers stay null and the wave sections consist of their
        // headings.
        if (TKVSoundHandler* sound = daemon.SoundHandler()) {
            s.WaveOut = &sound->Wave().Player();
            s.WaveIn = &sound->Wave().Recorder();
        }
        // The mixer's lines and controls are known while it is open.
        if (mixer.DevicesAvailable()) {
            mixer.CreateHelpWindow(0);
        }
        s.Mixer = &mixer;
        return s;
    });
    // Comes after the report is written, because the mixer's lines and controls are read while the
    // report is built. It is also reached when a standard exception stopped the report, as that is
    // caught in the other overload.
    mixer.Close();
}

}  // namespace korvane
