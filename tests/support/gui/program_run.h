#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::testing {

// How a run of the real program ended.
struct ProgramRun {
    bool exited = false;   // false when it was killed at the time limit
    int exit_status = -1;  // its status when it exited
    std::string out;       // what it wrote on standard output
    std::string err;       // and on standard error

    // The lines of standard output / error, without their line ends.
    std::vector<std::string> OutLines() const;
    std::vector<std::string> ErrLines() const;
};

// Runs the vistrel program built beside the tests with `arguments`, its environment the tests'
// with `environment` applied (a value sets a variable, none unsets it), and waits for it at
// most `limit`, running the main loop meanwhile; in `working_folder` when one is given, reading
// `standard_input` when given (else the tests' own), its standard output going to the file
// `standard_output_path` when given. Its output is kept byte for byte. `started` is given the
// process id once it runs.
ProgramRun RunVistrel(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      std::chrono::milliseconds limit = std::chrono::seconds(120),
                      const std::string& working_folder = {},
                      const std::optional<std::string>& standard_input = std::nullopt,
                      const std::string& standard_output_path = {},
                      const std::function<void(int pid)>& started = {});

// The path of the vistrel program built beside the tests.
std::string VistrelProgram();

// The real program running beside the test, started as RunVistrel starts it, its standard
// output discarded and its standard error kept in a file; killed at the end if it still runs.
class RunningVistrel {
public:
    RunningVistrel(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& working_folder = {});
    ~RunningVistrel();
    RunningVistrel(const RunningVistrel&) = delete;
    RunningVistrel& operator=(const RunningVistrel&) = delete;

    // Its process id; 0 when it did not start.
    int Pid() const { return pid_; }
    // Runs the main loop until it has ended, at most `limit`; its exit status, -1 when a signal
    // ended it, none when it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // What it wrote on standard error so far.
    std::string Err() const;

private:
    struct Process;
    std::unique_ptr<Process> process_;
    int pid_ = 0;
};

}  // namespace vistrel::testing
