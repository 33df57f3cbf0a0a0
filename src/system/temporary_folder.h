#pragma once

#include <string>

namespace vistrel {

// A folder of this process's own under the system's temporary folder, readable by its user
// alone, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    // Named `name` and six random characters after a "-"; raises AppError (file access) "No
    // folder for `for_what`: ..." when none can be made.
    explicit TemporaryFolder(const std::string& for_what, const std::string& name = "vistrel");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The name for a TemporaryFolder that RemoveFoldersOfEndedProcesses(`kind`) removes should this
// process end without removing it (killed, or ended at once by a second signal): `kind`, "-" and
// this process's id.
std::string NameOfThisProcess(const std::string& kind);

// Removes the user's folders named by NameOfThisProcess(`kind`) in the system's temporary folder
// whose processes have ended.
void RemoveFoldersOfEndedProcesses(const std::string& kind) noexcept;

}  // namespace vistrel
