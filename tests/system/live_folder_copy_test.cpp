/*
 * Checks that a data folder can be copied while other connections hold its SQLite databases open.
 * The main test builds a source with plain files, a link, a database with a write-ahead log and
 * one with an unfinished transaction, then copies it and reads the copy through fresh connections.
 * The writers' connections stay open for the whole test, since closing them would fold in the log
 * or roll back the write. A second test covers a source that does not exist.
 */
#include "system/live_folder_copy.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// sqlite3_close refuses while a statement is still unfinalized, so users of Database must finalize
// theirs first.
struct Close {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, Close>;

// sqlite3_open creates a missing file when it is first needed, so an absent database shows up as a
// failed query on t, not here. The handle is owned even after a failed open, because SQLite hands
// one back that must still be closed.
Database Open(const fs::path& path) {
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    return Database(database);
}

// A failed ASSERT leaves only this function; the calling test goes on.
void Execute(sqlite3* database, const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database) << ": " << sql;
}

std::vector<std::string> Rows(const fs::path& path) {
    const Database database = Open(path);
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(database.get(), "SELECT v FROM t ORDER BY v", -1, &statement, nullptr),
        SQLITE_OK)
        << path;
    // After a failed prepare the statement is null and the EXPECT does not stop the function, so
    // the loop is skipped and no rows come back.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return rows;
}

// The window's data folder as the engine leaves it while it runs: databases it holds open, one
// in WAL mode whose last rows are only in its log, one in rollback mode in the middle of a
// write, and plain files in folders.
TEST(LiveFolderCopyTest, CopiesWhatIsCommittedAsAnotherProcessHoldsIt) {
    const TempDir from;
    const TempDir to;
    fs::create_directories(from.Path() / "storage" / "site");
    // The length is given because the second byte is zero, which would end a C string after one
    // byte.
    WriteFileBytes(from.Path() / "salt", std::string("\x01\x00\x02", 3));
    WriteFileBytes(from.Path() / "storage" / "site" / "origin", "http://127.0.0.1\n");
    fs::create_symlink("/etc/passwd", from.Path() / "link");

    const Database logged = Open(from.Path() / "cookies.sqlite");
    Execute(logged.get(), "PRAGMA journal_mode=WAL; CREATE TABLE t (v TEXT);");
    Execute(logged.get(), "INSERT INTO t VALUES ('a'), ('b');");
    ASSERT_TRUE(fs::exists(from.Path() / "cookies.sqlite-wal"));
    const Database writing = Open(from.Path() / "storage" / "site" / "local.sqlite3");
    Execute(writing.get(), "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
    Execute(writing.get(), "BEGIN; INSERT INTO t VALUES ('not yet');");
    ASSERT_TRUE(fs::exists(from.Path() / "storage" / "site" / "local.sqlite3-journal"));
    // Taken before the copy, so that a checkpoint caused by reading the source would show as
    // changed bytes.
    const std::string source_bytes = ReadFileBytes(from.Path() / "cookies.sqlite");

    const fs::path copy = to.Path() / "data";
    CopyFolderWhileInUse(from.Path().string(), copy.string());

    EXPECT_EQ(Rows(copy / "cookies.sqlite"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Rows(copy / "storage" / "site" / "local.sqlite3"),
              (std::vector<std::string>{"kept"}));
    EXPECT_EQ(ReadFileBytes(copy / "salt"), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(ReadFileBytes(copy / "storage" / "site" / "origin"), "http://127.0.0.1\n");
    // symlink_status looks at the link itself, so a copied link is noticed even if its target were
    // absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "link")));
    EXPECT_FALSE(fs::exists(copy / "storage" / "site" / "local.sqlite3-journal"));
    // The source as its writers left it: the log not written back, the write still open.
    EXPECT_EQ(ReadFileBytes(from.Path() / "cookies.sqlite"), source_bytes);
    EXPECT_TRUE(fs::exists(from.Path() / "cookies.sqlite-wal"));
    // The commit needs the exclusive lock, so it would fail here if the copy had left a read lock
    // behind.
    Execute(writing.get(), "COMMIT;");
    EXPECT_EQ(Rows(from.Path() / "storage" / "site" / "local.sqlite3"),
              (std::vector<std::string>{"kept", "not yet"}));
}

TEST(LiveFolderCopyTest, AFolderThatCannotBeReadIsAFileAccessError) {
    const TempDir to;
    try {
        CopyFolderWhileInUse((to.Path() / "missing").string(), (to.Path() / "copy").string());
        FAIL() << "copied a folder that is not there";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kFileAccess);
        EXPECT_NE(error.Cause().find("missing"), std::string::npos) << error.Cause();
    }
}

}  // namespace
}  // namespace vistrel
