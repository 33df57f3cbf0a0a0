/*
 * Works on the destination folder as text and on disk: expands a leading "~", explains in one line
 * why a folder is unusable, and creates missing folders. FolderProblem looks the folder up once
 * and turns the error into a message, walking the path again only to name the file that stands in
 * the way.
 */
#include "capture/destination_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/app_error.h"
#include "capture/capture_option_table.h"
#include "system/file_system.h"

namespace vistrel {

namespace {

std::string WithoutClosingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The first entry along `path` that exists but is no folder; `path` itself when there is none.
std::string FirstNonFolder(const std::string& path) {
    // Starts past a leading "/", so that slash gives no empty part: "/a/b.txt/c" is looked up as
    // "/a", then "/a/b.txt".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        struct stat st = {};
        if (::stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return part;
    }
    return path;
}

}  // namespace

std::string ExpandHomeFolder(const std::string& folder, const std::string& home) {
    if (home.empty() || folder.empty() || folder[0] != '~') return folder;
    if (folder.size() > 1 && folder[1] != '/') return folder;
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (folder.size() == 1) return base;
    // "~/x" in a home of "/" is "/x", not "//x".
    if (base == "/") base.clear();
    return base + folder.substr(1);
}

std::string FolderProblem(const std::string& folder) {
    // With its closing "/" a plain file would fail the lookup with ENOTDIR; without it the file
    // itself is found and named.
    const std::string shown = WithoutClosingSeparator(folder);
    if (shown.empty()) return "No such folder: (empty)";
    struct stat st = {};
    if (::stat(shown.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? std::string{} : "Not a folder: " + shown;
    }
    // Saved at once, since building the messages may change errno.
    const int error = errno;
    switch (error) {
        case ENOENT:
            return "No such folder: " + shown;
        case ENOTDIR:
            return "Not a folder: " + FirstNonFolder(shown);
        case EACCES:
            return "Permission denied: " + shown;
        default:
            return SystemCause(error, shown);
    }
}

std::string UserFolder(const std::string& profile) {
    return profile + "/" + std::string(kUserFolderName);
}

std::string WithClosingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::error_code MakeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A clear error alone is not taken as proof that the folder is there.
    if (!error && !FolderExists(folder)) error = std::make_error_code(std::errc::not_a_directory);
    return error;
}

}  // namespace vistrel
