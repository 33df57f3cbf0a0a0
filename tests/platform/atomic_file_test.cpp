/*
 * Checks that a file is replaced whole or not at all. Data written to an AtomicFile gathers in a
 * temporary file beside the target, and Commit puts that file in the target's place. An object
 * destroyed without a successful commit takes its temporary file with it. The inner blocks in the
 * tests therefore matter: the folder is listed and the target read after the object has gone.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/decoded_picture.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::FolderEntries;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Keeps the permission, set-id and sticky bits and drops the file type. The structure starts
// zeroed, so a failed stat gives mode 0 and not leftover memory.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicFileTest, TargetIsUntouchedUntilCommitThenReplacedWhole) {
    TempDir dir;
    const std::string target = dir.File("page.bmp");
    WriteFileBytes(target, std::string(5000, 'o'));
    {
        AtomicFile file(target);
        // The temporary file must share the target's folder, since a rename is only possible
        // within one file system.
        EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), dir.Path());
        file.Write("new", 3);
        file.Write(std::string(300000, 'n').data(), 300000);
        EXPECT_EQ(ReadFileBytes(target), std::string(5000, 'o'));
        // Two entries are the old target and the temporary file.
        EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(target), "new" + std::string(300000, 'n'));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.bmp"});
}

TEST(AtomicFileTest, WithoutCommitTheTemporaryFileGoesAndTheTargetStays) {
    TempDir dir;
    const std::string target = dir.File("page.png");
    WriteFileBytes(target, "old");
    std::string temporary;
    {
        AtomicFile file(target);
        temporary = file.TemporaryPath();
        file.Write(std::string(1 << 20, 'x').data(), 1 << 20);
        EXPECT_TRUE(std::filesystem::exists(temporary));
    }
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.png"});
}

TEST(AtomicFileTest, NoFileAppearsWithoutCommit) {
    TempDir dir;
    { AtomicFile file(dir.File("never.jpg")); }
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// Small pieces are gathered, large ones go straight out: the order must survive any mix.
TEST(AtomicFileTest, MixedWriteSizesKeepTheirOrder) {
    TempDir dir;
    const std::string target = dir.File("mixed");
    std::string expected;
    {
        AtomicFile file(target);
        // The sizes run from nothing to 1 MiB and switch between small and large. For example, 5
        // bytes, 255 KiB and 2 KiB in a row add up to 263,173 bytes, just past 256 KiB. Each piece
        // has its own letter, from a to j, so a swapped or lost piece changes the result.
        const std::vector<std::size_t> sizes = {10, 1 << 20,    5, 255 * 1024, 2 * 1024, 256 * 1024,
                                                1,  600 * 1024, 0, 7};
        char fill = 'a';
        for (std::size_t size : sizes) {
            const std::string piece(size, fill++);
            file.Write(piece.data(), piece.size());
            expected += piece;
        }
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(target), expected);
}

TEST(AtomicFileTest, ReplacedFileKeepsItsPermissionsAndNewFileGetsTheUsualOnes) {
    TempDir dir;
    const std::string existing = dir.File("existing.bmp");
    WriteFileBytes(existing, "old");
    ::chmod(existing.c_str(), 0640);
    {
        AtomicFile file(existing);
        file.Commit();
    }
    EXPECT_EQ(ModeOf(existing), 0640u);

    // The mask can only be read by setting another, so it is put back at once. With a mask of 022
    // the new file must get 0644.
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    const std::string fresh = dir.File("fresh.bmp");
    {
        AtomicFile file(fresh);
        file.Commit();
    }
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
}

TEST(AtomicFileTest, MissingFolderThrowsWithTheSystemsReason) {
    TempDir dir;
    try {
        // The constructor itself must throw, as it cannot create its temporary file in a folder
        // that is not there.
        AtomicFile file((dir.Path() / "missing" / "page.bmp").string());
        FAIL() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// A target that cannot be replaced (here a folder) fails at commit; the folder it was to
// replace and the folder around it stay as they were.
TEST(AtomicFileTest, FailedRenameLeavesNoTemporaryFile) {
    // A file cannot be renamed over a directory, which makes Commit fail after the data has been
    // written.
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "page.bmp");
    WriteFileBytes(dir.Path() / "page.bmp" / "inside", "keep");
    {
        AtomicFile file(dir.File("page.bmp"));
        file.Write("data", 4);
        EXPECT_THROW(file.Commit(), std::system_error);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.bmp"});
    EXPECT_EQ(ReadFileBytes(dir.Path() / "page.bmp" / "inside"), "keep");
}

}  // namespace
}  // namespace vistrel
