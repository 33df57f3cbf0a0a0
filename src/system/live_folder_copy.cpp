#include "system/live_folder_copy.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "base/app_error.h"

namespace vistrel {

namespace {

namespace fs = std::filesystem;

// How long a database another process holds locked is waited for, in steps.
constexpr int kBusyTries = 250;
constexpr std::chrono::milliseconds kBusyStep{20};

struct DatabaseClose {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseClose>;

AppError CopyFailure(const std::string& cause) {
    return AppError(error_number::kFileAccess, "The browsing data could not be copied.", cause);
}

// Whether the file starts as every SQLite database does.
bool IsDatabase(const fs::path& path) {
    static constexpr std::array<char, 16> kHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::array<char, 16> start{};
    std::ifstream file(path, std::ios::binary);
    file.read(start.data(), start.size());
    return file.gcount() == static_cast<std::streamsize>(start.size()) && start == kHeader;
}

// A database's companion (its write-ahead log, its shared memory or its rollback journal),
// which the backup reads through the database itself.
bool IsCompanion(const fs::path& path) {
    const std::string name = path.filename().string();
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0 &&
            fs::exists(path.parent_path() / name.substr(0, name.size() - length))) {
            return true;
        }
    }
    return false;
}

DatabasePtr OpenDatabase(const fs::path& path, int flags) {
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &opened, flags, nullptr);
    DatabasePtr database(opened);
    if (status != SQLITE_OK) {
        throw CopyFailure(std::string(sqlite3_errstr(status)) + ": " + path.string());
    }
    return database;
}

void BackUpDatabase(const fs::path& from, const fs::path& to) {
    // Read only: the last connection to close a database in WAL mode would write it back.
    const DatabasePtr source = OpenDatabase(from, SQLITE_OPEN_READONLY);
    const DatabasePtr copy = OpenDatabase(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    if (backup == nullptr) throw CopyFailure(sqlite3_errmsg(copy.get()) + (": " + from.string()));
    int status = SQLITE_OK;
    // A writer holds the database for a moment at a time.
    for (int tries = 0; tries < kBusyTries; ++tries) {
        status = sqlite3_backup_step(backup, -1);
        if (status != SQLITE_BUSY && status != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(kBusyStep);
    }
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE) {
        throw CopyFailure(std::string(sqlite3_errstr(status)) + ": " + from.string());
    }
}

void CopyFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    // Gone since the folder was listed: a file its writer had for a moment.
    if (error == std::errc::no_such_file_or_directory) return;
    if (error) throw CopyFailure(error.message() + ": " + from.string());
}

}  // namespace

void CopyFolderWhileInUse(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) throw CopyFailure(error.message() + ": " + to);
    fs::recursive_directory_iterator entries(from, error);
    if (error) throw CopyFailure(error.message() + ": " + from);
    for (const fs::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        const fs::directory_entry& entry = *entries;
        const fs::path target = fs::path(to) / entry.path().lexically_relative(from);
        std::error_code type_error;
        // The listing does not follow links into folders either.
        if (entry.is_symlink(type_error)) continue;
        if (entry.is_directory(type_error)) {
            fs::create_directories(target, error);
            if (error) throw CopyFailure(error.message() + ": " + target.string());
        } else if (entry.is_regular_file(type_error) && !IsCompanion(entry.path())) {
            if (IsDatabase(entry.path())) {
                BackUpDatabase(entry.path(), target);
            } else {
                CopyFile(entry.path(), target);
            }
        }
    }
    // A folder that vanished under the listing is one fewer to copy.
    if (error && error != std::errc::no_such_file_or_directory) {
        throw CopyFailure(error.message() + ": " + from);
    }
}

}  // namespace vistrel
