#pragma once
// A simulator process for one test: started with a configuration in a fresh folder that is
// also the test's HOME (with the .capi20rc that points libcapi20 at it), controlled through
// its standard input and output.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace isdnsim::test {

class SimProcess {
  public:
    // Starts build/bin/isdnsim in fast mode with `config` (written as sim.conf into the
    // folder). Throws std::runtime_error when it does not come up.
    // Without `fast` the B channel runs in real time. `files` (name, bytes) are written into
    // the folder first, for the audio that the configuration names.
    explicit SimProcess(const std::string& config, bool fast = true,
                        const std::vector<std::pair<std::string, std::string>>& files = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Sends one control command and returns the reply lines; the last one starts with "ok"
    // or "error". Gives up after `timeoutMs`.
    std::vector<std::string> command(const std::string& line, int timeoutMs = 15000);
    // Several commands in one write, so that the simulator runs them in one turn of its loop
    // (nothing of the network happens between them); the replies in their order.
    std::vector<std::vector<std::string>> commandsAtOnce(const std::vector<std::string>& lines,
                                                         int timeoutMs = 15000);
    // The reply's last line, for commands that must succeed ("ok ..."), or throws.
    std::string ok(const std::string& line, int timeoutMs = 15000);

    const std::string& folder() const { return folder_; }
    unsigned port() const { return port_; }
    std::string logPath() const { return folder_ + "/sim.log"; }
    // Writes a file into the test folder (for audio the configuration names).
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;
    // Stops the simulator and returns its exit status.
    int stop();
    // Kills the simulator (SIGKILL), as a crash or a stopped CAPI host would end it: its
    // clients' connections break.
    void kill();
    // Starts the simulator again after kill() or stop(), on the same port and with the same
    // configuration, so that the clients' .capi20rc still leads to it.
    void restart();
    // Holds the simulator still (SIGSTOP) until resume(), as a loaded machine may: the
    // network answers nothing meanwhile, and what its clients send waits in the sockets.
    void pause();
    void resume();

  private:
    // Starts the program on `port` (0: a free one) and reads its first line.
    void launch(unsigned port);
    std::string readLine(int timeoutMs);
    std::string folder_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    unsigned port_ = 0;
    bool fast_ = true;
    bool paused_ = false;
    std::string buffer_;
};

// Writes a file into a folder, making the folder first.
void writeFileAt(const std::string& path, const std::string& bytes);
std::string makeTempFolder();

}  // namespace isdnsim::test
