// Start-up: option lists, the user folder with its start page, the first navigation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "support/form_fixture.h"
#include "support/home_folder.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::FormUnderTest;
using testing::HomeFolder;
using testing::ReadFileBytes;
using testing::TempDir;

// The home folder is switched before the form is built, and Form_Load then does the start-up
// against it. Locals go in reverse order, so the form is gone before the home setting and the
// temporary folder are.
TEST(StartupTest, FreshHomeGetsUserFolderStartPageAndDefaults) {
    TempDir home;
    HomeFolder env(home.Path().string());
    FormUnderTest t;
    t.form.Form_Load();
    const Form1& f = t.form;

    const std::string user_folder = home.Path().string() + "/Vistrel";
    EXPECT_EQ(f.sDirName, user_folder);
    EXPECT_EQ(f.sPathUser, home.Path().string());
    EXPECT_TRUE(fs::is_directory(user_folder + "/AppFiles"));
    const std::string page = ReadFileBytes(user_folder + "/AppFiles/Start.htm");
    EXPECT_EQ(page, f.Text1.Text() + "\r\n");
    // The 3003 bytes are 3001 of text plus the added line end. The last four bytes show that the
    // text already ends in a line end of its own, so the page closes with two.
    EXPECT_EQ(page.size(), 3003u);
    EXPECT_EQ(page.substr(page.size() - 4), "\r\n\r\n");

    EXPECT_EQ(f.CboJpegQuality.Items(), (std::vector<std::string>{"60", "70", "80", "90", "100"}));
    EXPECT_EQ(f.CboJpegQuality.Text(), "80");
    EXPECT_FALSE(f.CboJpegQuality.Enabled());
    EXPECT_EQ(f.CboFileType.Items(), (std::vector<std::string>{".BMP", ".JPG", ".PNG"}));
    EXPECT_EQ(f.CboFileType.Text(), ".BMP");
    EXPECT_TRUE(f.CmndSnapShot.Enabled());
    EXPECT_EQ(f.TxtFolder.Text(), user_folder);
    EXPECT_EQ(f.FCopy, 0);
    EXPECT_TRUE(f.BWidth.Text().empty());
    EXPECT_FALSE(f.BWidth.Enabled());
    ASSERT_EQ(t.browser.navigations.size(), 1u);
    EXPECT_EQ(t.browser.navigations[0], user_folder + "/AppFiles/Start.htm");
    EXPECT_EQ(t.shell.shown, 1);
    EXPECT_TRUE(t.shell.errors.empty());
}

TEST(StartupTest, LaterStartRewritesStartPageAndLeavesTheRestAlone) {
    TempDir home;
    HomeFolder env(home.Path().string());
    const fs::path user_folder = home.Path() / "Vistrel";
    fs::create_directories(user_folder / "AppFiles");
    testing::WriteFileBytes(user_folder / "AppFiles" / "Start.htm", "changed by the user");
    testing::WriteFileBytes(user_folder / "picture.BMP", "BM");

    FormUnderTest t;
    t.form.Form_Load();
    // The planted page is 19 bytes long, so finding 3003 afterwards proves that it was replaced
    // whole, neither kept nor appended to.
    EXPECT_EQ(ReadFileBytes(user_folder / "AppFiles" / "Start.htm").size(), 3003u);
    EXPECT_EQ(ReadFileBytes(user_folder / "picture.BMP"), "BM");
}

TEST(StartupTest, MissingAppFilesIsMadeAgain) {
    TempDir home;
    HomeFolder env(home.Path().string());
    const fs::path user_folder = home.Path() / "Vistrel";
    // Only the outer folder is made here, so start-up cannot take its presence as a sign that
    // AppFiles exists too.
    fs::create_directories(user_folder);
    testing::WriteFileBytes(user_folder / "keep.PNG", "x");

    FormUnderTest t;
    t.form.Form_Load();
    EXPECT_TRUE(fs::exists(user_folder / "AppFiles" / "Start.htm"));
    EXPECT_EQ(ReadFileBytes(user_folder / "keep.PNG"), "x");
}

TEST(StartupTest, PlainFileNamedVistrelStopsStartUpWithAnError) {
    TempDir home;
    HomeFolder env(home.Path().string());
    // A plain file holds the folder's name, so no AppFiles can be created below it.
    testing::WriteFileBytes(home.Path() / "Vistrel", "not a folder");

    FormUnderTest t;
    try {
        t.form.Form_Load();
        // FAIL returns from the test at once, so the checks after the catch run only when an
        // AppError was thrown.
        FAIL() << "start-up went on";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), 75);
        EXPECT_NE(error.Description().find("AppFiles"), std::string::npos);
    }
    // Steps after the failure did not run.
    EXPECT_TRUE(t.browser.navigations.empty());
    EXPECT_EQ(t.shell.shown, 0);
    EXPECT_EQ(t.form.TxtFolder.Text(), "");
}

TEST(StartupTest, UnsetOrEmptyHomeFallsBackToTheAccountsHome) {
    // The first value is no value at all, the second an empty string; both must lead to the same
    // fallback.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        HomeFolder env(value);
        const std::string profile = ProfileFolder();
        // The account's home differs between machines, so only two unusable answers are ruled out:
        // empty and the root folder.
        EXPECT_FALSE(profile.empty());
        EXPECT_NE(profile, "/") << "the user folder would be /Vistrel";
    }
}

}  // namespace
}  // namespace vistrel
