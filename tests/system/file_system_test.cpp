/*
 * Checks the file system lookups against a real temporary folder holding one entry of each awkward
 * kind. The tests separate a certain "no" from a lookup that failed: the first leaves the error
 * clear, the second sets it.
 */
#include "system/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFileBytes;

// The links' targets are relative, so they resolve inside the temporary folder: "folder" is found
// there, "nowhere" is not.
class FileSystemTest : public ::testing::Test {
protected:
    FileSystemTest() {
        WriteFileBytes(dir_.Path() / "file.BMP", "BM");
        WriteFileBytes(dir_.Path() / ".hidden.BMP", "BM");
        fs::create_directory(dir_.Path() / "folder");
        fs::create_symlink("nowhere", dir_.Path() / "dangling.BMP");
        fs::create_symlink("folder", dir_.Path() / "link-to-folder");
        ::mkfifo(dir_.File("fifo.BMP").c_str(), 0600);
    }
    TempDir dir_;
};

TEST_F(FileSystemTest, EntryLookupSeesEveryKindOfEntry) {
    struct Case {
        std::string name;
        bool exists;
    };
    // A missing parent and a file used as a folder both count as a plain "not there", not as
    // errors.
    const std::vector<Case> cases = {
        {"file.BMP", true},     {".hidden.BMP", true},       {"folder", true},
        {"dangling.BMP", true}, {"link-to-folder", true},    {"fifo.BMP", true},
        {"missing.BMP", false}, {"missing/file.BMP", false}, {"file.BMP/inner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out set, so a lookup that forgets to clear it fails the test.
        std::error_code error = std::make_error_code(std::errc::io_error);
        EXPECT_EQ(EntryExists(dir_.File(c.name), error), c.exists);
        EXPECT_FALSE(error) << error.message();
    }
}

TEST_F(FileSystemTest, EntryLookupReportsWhatItCannotTell) {
    // The length 13 keeps the zero byte inside the string (8 + 1 + 4); without it the path would
    // end at "file.BMP". The second name has 304 bytes, above the usual limit of 255.
    const std::vector<std::string> paths = {
        std::string("file.BMP\0tail", 13),
        dir_.File(std::string(300, 'a') + ".BMP"),
    };
    for (const std::string& path : paths) {
        std::error_code error;
        EXPECT_FALSE(EntryExists(path, error));
        EXPECT_TRUE(error);
    }
}

TEST_F(FileSystemTest, AttributeLookupFollowsLinksToFolders) {
    struct Case {
        std::string path;
        bool directory;
    };
    // A dangling link has no target to follow, so it counts as no folder.
    const std::vector<Case> cases = {
        {dir_.File("folder"), true},          {dir_.File("link-to-folder"), true},
        {dir_.File("link-to-folder/"), true}, {dir_.File("dangling.BMP"), false},
        {dir_.File("fifo.BMP"), false},       {dir_.File("missing"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderExists(c.path), c.directory);
    }
}

// With no folder to ask, the limit is still a usable number and not an error.
TEST_F(FileSystemTest, NameLimitFallsBackToTheUsualWhenTheFolderIsMissing) {
    EXPECT_EQ(MaxNameBytes(dir_.File("missing")), 255U);
    EXPECT_EQ(MaxNameBytes(""), 255U);
}

}  // namespace
}  // namespace vistrel
