#pragma once

#include <string>

namespace vistrel {

// A folder of this process's own under the system's temporary folder, readable by its user
// alone, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    // Raises AppError (file access) "No folder for `for_what`: ..." when none can be made.
    explicit TemporaryFolder(const std::string& for_what);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vistrel
