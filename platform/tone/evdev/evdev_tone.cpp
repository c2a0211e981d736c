/*
 * Sounds tones by writing sound events to an input device. The constructor accepts only a device
 * that reports tone support, the same test findSpeaker() uses to pick one, and both switching on
 * and switching off go through send().
 */
#include "platform/tone/evdev/evdev_tone.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace korvane::platform::tone {

namespace {

bool offersTone(int fd) {
    // The kernel fills a bit mask of the sound codes the device accepts; the bit at position
    // SND_TONE answers the question.
    unsigned long bits = 0;
    if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0) {
        return false;
    }
    return (bits >> SND_TONE) & 1UL;
}

}  // namespace

EvdevToneOutput::EvdevToneOutput(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the PC speaker \"" + path +
                                 "\": " + std::strerror(errno) +
                                 " (load the pcspkr module and give the user write access)");
    }
    if (!offersTone(fd_)) {
        ::close(fd_);
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        fd_ = -1;
        throw std::runtime_error("\"" + path +
                                 "\" does not sound tones (name the PC speaker's event device)");
    }
}

EvdevToneOutput::~EvdevToneOutput() {
    if (fd_ >= 0) {
        // A tone lasts until a zero is sent, so it is ended before closing.
        send(0);
        ::close(fd_);
    }
}

void EvdevToneOutput::toneOn(unsigned frequencyHz) {
    send(static_cast<int>(frequencyHz));
}

void EvdevToneOutput::toneOff() {
    send(0);
}

// The value is the frequency in hertz and zero means silence, so toneOn(0) acts like toneOff().
void EvdevToneOutput::send(int value) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = value;
    // A speaker that has gone away only means silence.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
}

std::string EvdevToneOutput::findSpeaker() {
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty loop and so an empty
    // result. The listing order is unspecified, so among several speakers the pick may vary.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
        const std::string path = entry.path().string();
        if (entry.path().filename().string().rfind("event", 0) != 0) {
            continue;
        }
        // Reading is enough for the capability query, but the constructor needs write access and
        // can still refuse the path found here.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        const bool found = offersTone(fd);
        ::close(fd);
        if (found) {
            return path;
        }
    }
    return {};
}

}  // namespace korvane::platform::tone
