// Work done in a forked child of the test, for work that needs rights of its own (another
// user, a mount namespace) while the test's process keeps its own: the child's answer comes
// back through a pipe. The answer is a plain value (copied as bytes).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace korvane::testing {

namespace detail {

// Forks a child that writes what `work` answers into a pipe, then ends or (with `stay`)
// waits to be killed; the child's id (-1 when none was made) and its answer.
template <typename Result>
std::pair<pid_t, std::optional<Result>> forkWorking(const std::function<Result()>& work,
                                                    bool stay) {
    static_assert(std::is_trivially_copyable_v<Result>);
    int answer[2];
    if (::pipe(answer) != 0) {
        return {-1, std::nullopt};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const Result result = work();
        [[maybe_unused]] const auto written = ::write(answer[1], &result, sizeof result);
        ::close(answer[1]);
        while (stay) {
            ::pause();
        }
        ::_exit(0);
    }
    ::close(answer[1]);
    std::optional<Result> result;
    Result read{};
    if (child > 0 && ::read(answer[0], &read, sizeof read) == sizeof read) {
        result = read;
    }
    ::close(answer[0]);
    return {child, result};
}

}  // namespace detail

// Runs `work` in a child that then ends: its answer, or nothing when it gave none.
template <typename Result>
std::optional<Result> resultOfChild(const std::function<Result()>& work) {
    const auto [child, result] = detail::forkWorking(work, false);
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return result;
}

// A child that does `work` and stays (holding what the work took) until the object goes.
template <typename Result>
class StayingChild {
  public:
    explicit StayingChild(const std::function<Result()>& work) {
        std::tie(child_, result_) = detail::forkWorking(work, true);
    }
    ~StayingChild() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    StayingChild(const StayingChild&) = delete;
    StayingChild& operator=(const StayingChild&) = delete;

    // What the work answered; nothing when the child gave no answer.
    const std::optional<Result>& result() const { return result_; }

  private:
    pid_t child_ = -1;
    std::optional<Result> result_;
};

}  // namespace korvane::testing
