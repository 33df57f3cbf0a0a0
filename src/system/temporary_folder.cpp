#include "system/temporary_folder.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "base/app_error.h"
#include "base/glib_holders.h"
#include "system/descendant_processes.h"

namespace vistrel {

TemporaryFolder::TemporaryFolder(const std::string& for_what, const std::string& name) {
    GError* error = nullptr;
    const GCharPtr made(g_dir_make_tmp((name + "-XXXXXX").c_str(), &error));
    if (!made) {
        const GErrorPtr failure(error);
        throw AppError(error_number::kFileAccess,
                       "No folder for " + for_what + ": " + failure->message);
    }
    path_ = made.get();
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string NameOfThisProcess(const std::string& kind) {
    return kind + "-" + std::to_string(::getpid());
}

void RemoveFoldersOfEndedProcesses(const std::string& kind) noexcept {
    namespace fs = std::filesystem;
    const std::string start = kind + "-";
    std::error_code error;
    for (fs::directory_iterator entries(g_get_tmp_dir(), error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.rfind(start, 0) != 0) continue;
        // The process's id, then "-" and six random characters.
        pid_t pid = 0;
        const char* first = name.data() + start.size();
        const char* last = name.data() + name.size();
        const auto [after, failed] = std::from_chars(first, last, pid);
        if (failed != std::errc() || after == last || *after != '-' || pid <= 0) continue;
        if (ProcessRuns(pid)) continue;
        struct stat entry = {};
        if (::lstat(entries->path().c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode) ||
            entry.st_uid != ::getuid()) {
            continue;
        }
        std::error_code ignored;
        fs::remove_all(entries->path(), ignored);
    }
}

}  // namespace vistrel
