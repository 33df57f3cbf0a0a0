#include "system/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

mode_t ModeOf(const std::string& path) {
    struct stat st = {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Files are written unnamed, or (as on file systems without unnamed files) under a hidden name,
// which is then given the target's name by a rename that replaces nothing, by a hard link, or
// (where the file system has neither) by claiming the name first; and as on FAT through FUSE,
// whose rename refuses any name that is there, the claim included.
enum class Route {
    kUnnamed,
    kHiddenName,
    kHiddenNameLinked,
    kHiddenNameClaimed,
    kHiddenNameNoReplacingRename
};

atomic_file_seams::MissingFeatures MissingFor(Route route) {
    const bool refusing = route == Route::kHiddenNameNoReplacingRename;
    return {.unnamed_files = route != Route::kUnnamed,
            .rename_without_replacing =
                route == Route::kHiddenNameLinked || route == Route::kHiddenNameClaimed || refusing,
            .hard_links = route == Route::kHiddenNameClaimed || refusing,
            .replacing_rename = refusing};
}

std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
    switch (info.param) {
        case Route::kUnnamed:
            return "Unnamed";
        case Route::kHiddenName:
            return "HiddenName";
        case Route::kHiddenNameLinked:
            return "HiddenNameLinked";
        case Route::kHiddenNameClaimed:
            return "HiddenNameClaimed";
        case Route::kHiddenNameNoReplacingRename:
            return "HiddenNameNoReplacingRename";
    }
    return "";
}

void PrintTo(Route route, std::ostream* os) {
    *os << RouteName(::testing::TestParamInfo<Route>(route, 0));
}

// Sends new files down `route` for as long as it lives.
class RouteChoice {
public:
    explicit RouteChoice(Route route) { atomic_file_seams::SetMissingFeatures(MissingFor(route)); }
    ~RouteChoice() { atomic_file_seams::SetMissingFeatures({}); }
};

// Runs `hook` just before every attempt to name a finished file, for as long as it lives.
class BeforePublish {
public:
    explicit BeforePublish(std::function<void(const std::string&)> hook) {
        atomic_file_seams::SetBeforePublish(std::move(hook));
    }
    ~BeforePublish() { atomic_file_seams::SetBeforePublish({}); }
};

class AtomicFileRouteTest : public ::testing::TestWithParam<Route> {
protected:
    RouteChoice route_{GetParam()};
    // The folder's entries while a file is written: the unnamed one shows none of its own.
    std::size_t OwnEntries() const { return GetParam() == Route::kUnnamed ? 0 : 1; }
};

INSTANTIATE_TEST_SUITE_P(Routes, AtomicFileRouteTest,
                         ::testing::Values(Route::kUnnamed, Route::kHiddenName,
                                           Route::kHiddenNameLinked, Route::kHiddenNameClaimed,
                                           Route::kHiddenNameNoReplacingRename),
                         RouteName);

TEST_P(AtomicFileRouteTest, TargetIsUntouchedUntilCommitThenReplacedWhole) {
    TempDir dir;
    const std::string target = dir.File("page.bmp");
    WriteFileBytes(target, std::string(5000, 'o'));
    {
        AtomicFile file(target);
        EXPECT_EQ(file.Unnamed(), GetParam() == Route::kUnnamed);
        file.Write("new", 3);
        file.Write(std::string(300000, 'n').data(), 300000);
        EXPECT_EQ(ReadFileBytes(target), std::string(5000, 'o'));
        EXPECT_EQ(FolderEntries(dir.Path()).size(), 1 + OwnEntries());
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(target), "new" + std::string(300000, 'n'));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.bmp"});
}

TEST_P(AtomicFileRouteTest, WithoutCommitTheTemporaryFileGoesAndTheTargetStays) {
    TempDir dir;
    const std::string target = dir.File("page.png");
    WriteFileBytes(target, "old");
    {
        AtomicFile file(target);
        file.Write(std::string(1 << 20, 'x').data(), 1 << 20);
        EXPECT_EQ(FolderEntries(dir.Path()).size(), 1 + OwnEntries());
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.png"});
}

TEST_P(AtomicFileRouteTest, NoFileAppearsWithoutCommit) {
    TempDir dir;
    auto file = std::make_unique<AtomicFile>(dir.File("never.jpg"));
    file.reset();
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// Small pieces are gathered, large ones go straight out: the order must survive any mix.
TEST(AtomicFileTest, MixedWriteSizesKeepTheirOrder) {
    TempDir dir;
    const std::string target = dir.File("mixed");
    std::string expected;
    {
        AtomicFile file(target);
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

TEST_P(AtomicFileRouteTest, ReplacedFileKeepsItsPermissionsAndNewFileGetsTheUsualOnes) {
    TempDir dir;
    const std::string existing = dir.File("existing.bmp");
    WriteFileBytes(existing, "old");
    ::chmod(existing.c_str(), 0640);
    {
        AtomicFile file(existing);
        file.Commit();
    }
    EXPECT_EQ(ModeOf(existing), 0640u);

    const mode_t mask = ::umask(0022);
    ::umask(mask);
    const std::string fresh = dir.File("fresh.bmp");
    {
        AtomicFile file(fresh);
        file.Commit();
    }
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
}

TEST_P(AtomicFileRouteTest, MissingFolderThrowsWithTheSystemsReason) {
    TempDir dir;
    try {
        AtomicFile file((dir.Path() / "missing" / "page.bmp").string());
        FAIL() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// A target that cannot be replaced (here a folder) fails at commit; the folder it was to
// replace and the folder around it stay as they were.
TEST_P(AtomicFileRouteTest, FailedRenameLeavesNoTemporaryFile) {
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

// A new-file target never replaces: whatever appears under its name while the file is written
// (a file, a folder, a dangling symbolic link) stays, and the file takes the next name offered.
TEST_P(AtomicFileRouteTest, NewFileTargetTakesTheNextNameWhenItsNameIsTakenMeanwhile) {
    enum class Intruder { kFile, kFolder, kDanglingLink };
    for (const Intruder intruder : {Intruder::kFile, Intruder::kFolder, Intruder::kDanglingLink}) {
        SCOPED_TRACE(static_cast<int>(intruder));
        TempDir dir;
        FileTarget target(dir.File("page.bmp"));
        std::vector<std::string> offered;
        target.next_when_taken = [&](const std::string& taken) {
            offered.push_back(taken);
            return dir.File("page (" + std::to_string(offered.size()) + ").bmp");
        };
        bool intruded = false;
        BeforePublish hook([&](const std::string& path) {
            if (intruded) return;
            intruded = true;
            if (intruder == Intruder::kFile) WriteFileBytes(path, "other program");
            if (intruder == Intruder::kFolder) std::filesystem::create_directory(path);
            if (intruder == Intruder::kDanglingLink) {
                std::filesystem::create_symlink(dir.File("nowhere"), path);
            }
        });
        {
            AtomicFile file(target);
            file.Write("picture", 7);
            file.Commit();
            EXPECT_EQ(file.TargetPath(), dir.File("page (1).bmp"));
        }
        EXPECT_EQ(offered, std::vector<std::string>{dir.File("page.bmp")});
        EXPECT_EQ(ReadFileBytes(dir.File("page (1).bmp")), "picture");
        EXPECT_EQ(FolderEntries(dir.Path()),
                  (std::vector<std::string>{"page (1).bmp", "page.bmp"}));
        if (intruder == Intruder::kFile) {
            EXPECT_EQ(ReadFileBytes(dir.File("page.bmp")), "other program");
        }
        if (intruder == Intruder::kFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(dir.File("page.bmp")));
        }
        if (intruder == Intruder::kDanglingLink) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir.File("page.bmp")));
            EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
        }
    }
}

// Giving up (the namer throws) leaves the intruder and no file of ours.
TEST_P(AtomicFileRouteTest, NewFileTargetThatGivesUpLeavesNothingOfItsOwn) {
    TempDir dir;
    FileTarget target(dir.File("page.png"));
    target.next_when_taken = [](const std::string&) -> std::string {
        throw std::runtime_error("no free name");
    };
    BeforePublish hook([](const std::string& path) { WriteFileBytes(path, "other"); });
    {
        AtomicFile file(target);
        file.Write("picture", 7);
        EXPECT_THROW(file.Commit(), std::runtime_error);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.png"});
    EXPECT_EQ(ReadFileBytes(dir.File("page.png")), "other");
}

// A chooser that offers the taken name again (it saw it free a moment later) ends the attempt
// with the name's refusal, instead of trying it for ever.
TEST_P(AtomicFileRouteTest, NewFileTargetOfferedTheTakenNameAgainFails) {
    TempDir dir;
    FileTarget target(dir.File("page.png"));
    int offers = 0;
    target.next_when_taken = [&](const std::string& taken) {
        ++offers;
        return taken;
    };
    BeforePublish hook([](const std::string& path) { WriteFileBytes(path, "other"); });
    {
        AtomicFile file(target);
        file.Write("picture", 7);
        EXPECT_THROW(file.Commit(), std::system_error);
    }
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"page.png"});
    EXPECT_EQ(ReadFileBytes(dir.File("page.png")), "other");
}

// A symbolic link at the path is replaced by the file, and what it pointed to stays as it was.
TEST_P(AtomicFileRouteTest, SymbolicLinkAtTheTargetIsReplacedNotFollowed) {
    TempDir dir;
    const std::string elsewhere = dir.File("elsewhere.txt");
    WriteFileBytes(elsewhere, "keep me");
    ::chmod(elsewhere.c_str(), 0600);
    const std::string target = dir.File("Start.htm");
    std::filesystem::create_symlink(elsewhere, target);
    {
        AtomicFile file(target);
        file.Write("page", 4);
        file.Commit();
    }
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(ReadFileBytes(target), "page");
    EXPECT_EQ(ReadFileBytes(elsewhere), "keep me");
    // The link's target's permissions are not the new file's.
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    EXPECT_EQ(ModeOf(target), 0666u & ~mask);
}

}  // namespace
}  // namespace vistrel
