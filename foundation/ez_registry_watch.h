// The watch behind TEZRegistry::NotifyChange: a thread that waits for saves of the root's
// file (inotify on its folder) and compares the names of the keys below the watched key, as
// a change notification for key names over a whole subtree does. It fires once, as that
// notification does, and ends when it is destroyed.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/ez_registry.h"
#include "platform/base/case_fold.h"
#include "platform/base/thread_start.h"

namespace korvane {

class TEZRegistry::ChangeWatch {
  public:
    ChangeWatch(platform::Registry& store, platform::RegRoot root, std::string keyPath,
                std::function<void()> event)
        : store_(store), root_(root), keyPath_(std::move(keyPath)), event_(std::move(event)) {
        const std::filesystem::path file = store_.file(root_);
        fileName_ = file.filename().string();
        inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (inotify_ < 0 || stop_ < 0 ||
            ::inotify_add_watch(inotify_, file.parent_path().c_str(),
                                IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) < 0) {
            const int error = errno;
            closeAll();
            throw std::runtime_error("cannot watch the settings file \"" + file.string() +
                                     "\": " + std::strerror(error));
        }
        names_ = keyNames();
        try {
            thread_ = platform::startThread([this] { run(); });
        } catch (const std::system_error& e) {
            closeAll();
            throw std::runtime_error("cannot watch the settings file \"" + file.string() +
                                     "\": " + e.what());
        }
    }

    ~ChangeWatch() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // ended by its own event: the thread touches nothing after it
        } else {
            thread_.join();
        }
        closeAll();
    }

    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

  private:
    void closeAll() {
        if (inotify_ >= 0)
            ::close(inotify_);
        if (stop_ >= 0)
            ::close(stop_);
        inotify_ = stop_ = -1;
    }

    // The folded paths of all keys below the watched one; a marker when it is gone.
    std::set<std::string> keyNames() {
        std::set<std::string> names;
        platform::RegKeyNode tree;
        if (store_.snapshot(root_, keyPath_, tree) != platform::kRegSuccess) {
            names.insert("\\gone");
            return names;
        }
        collect(tree, "", names);
        return names;
    }

    static void collect(const platform::RegKeyNode& node, const std::string& prefix,
                        std::set<std::string>& names) {
        for (const auto& sub : node.subkeys) {
            const std::string path = prefix + "\\" + platform::foldCase1252(sub.name);
            names.insert(path);
            collect(sub, path, names);
        }
    }

    // True when an event names the root's file.
    bool fileTouched() {
        alignas(inotify_event) char buffer[4096];
        bool touched = false;
        for (;;) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            if (n <= 0)
                return touched;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && fileName_ == event->name)
                    touched = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Fires once, as the notification it stands in for, and ends; or ends when stopped.
    void run() {
        pollfd fds[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents != 0)
                return;
            if ((fds[1].revents & POLLIN) && fileTouched() && keyNames() != names_) {
                // A copy: the event may end the watch, and this object with it.
                const std::function<void()> event = event_;
                if (event)
                    event();
                return;
            }
        }
    }

    platform::Registry& store_;
    const platform::RegRoot root_;
    const std::string keyPath_;
    const std::function<void()> event_;
    std::string fileName_;
    int inotify_ = -1;
    int stop_ = -1;
    std::set<std::string> names_;
    std::thread thread_;
};

}  // namespace korvane
