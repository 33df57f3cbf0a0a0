#pragma once

#include <chrono>
#include <functional>
#include <map>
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

}  // namespace vistrel::testing
