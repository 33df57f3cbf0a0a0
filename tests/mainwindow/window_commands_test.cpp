// The window's keys, the folder chooser and a folder dropped on the box, and the leftovers of
// killed runs, over a fake browser and a recording toolkit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/form_fixture.h"
#include "support/home_folder.h"
#include "support/temp_dir.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::FormUnderTest;
using testing::TempDir;
using testing::WriteFileBytes;

// The start of a hidden name of a process that has run and ended.
std::string EndedWritersPrefix() {
    // The child leaves by _exit, so it runs no exit handlers and flushes none of the output
    // buffers it shares with the test process; it only lends its process number.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The parent has reaped the child by now, so the number belongs to no process, not even a
    // zombie, until the system hands it out again.
    return HiddenNamePrefix(child);
}

// Fixture with a form ready to take snapshots of a 300 x 200 page. The page's title gives the
// picture its name, so a snapshot appears as Keys.BMP in the temporary folder.
class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.browser.document = ScrollSize{300, 200};
        t.browser.title = "Keys";
        t.ReadyForSnapshots(folder.Path().string());
    }

    // Members are destroyed in reverse order, so the form goes before the folder it writes to. The
    // reference f must stay below t, because it is bound to a part of it.
    TempDir folder;
    FormUnderTest t;
    Form1& f = t.form;
};

// The button needs both an address and a folder. With either box empty the key must do nothing: no
// drawing and no file, and it must not close the window either.
TEST_F(WindowCommandsTest, SnapshotKeyPressesTheButtonOnlyWhileItIsEnabled) {
    struct Case {
        std::string address;
        std::string folder;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"http://", folder.Path().string(), true},
        {"", folder.Path().string(), false},
        {"http://", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("address \"" + c.address + "\", folder \"" + c.folder + "\"");
        // Each case starts without drawings or a picture; otherwise the picture of the first case
        // would still lie there for the two cases that expect none.
        t.browser.drawings.clear();
        fs::remove(folder.Path() / "Keys.BMP");
        f.TxtURL.SetText(c.address);
        f.TxtFolder.SetText(c.folder);
        // The key is only worth trying once the button is in the state the case is about, so a
        // mismatch ends the test here.
        ASSERT_EQ(f.CmndSnapShot.Enabled(), c.taken);
        f.Form_KeyCommand(WindowCommand::kSnapshot);
        EXPECT_EQ(t.browser.drawings.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(fs::exists(folder.Path() / "Keys.BMP"), c.taken);
        EXPECT_EQ(t.shell.closes, 0);
    }
}

// The hook runs inside the first drawing, so the second key press arrives while a snapshot is
// under way. A second snapshot would show as another drawing or as a numbered file beside the
// first.
TEST_F(WindowCommandsTest, SnapshotKeyDuringASnapshotStartsNoSecondOne) {
    t.browser.while_drawing = [this] { f.Form_KeyCommand(WindowCommand::kSnapshot); };
    f.Form_KeyCommand(WindowCommand::kSnapshot);
    EXPECT_EQ(t.browser.drawings.size(), 1u);
    EXPECT_EQ(fs::exists(folder.Path() / "Keys(1).BMP"), false);
    EXPECT_TRUE(fs::exists(folder.Path() / "Keys.BMP"));
}

TEST_F(WindowCommandsTest, EveryKeyOfTheTableDoesItsCommand) {
    int snapshots = 0;
    for (const WindowKey& key : kWindowKeys) {
        SCOPED_TRACE(key.trigger);
        // The counters run on through the whole loop, so each key is judged by the difference it
        // makes and not by the total.
        const int closes_before = t.shell.closes;
        const std::size_t drawings_before = t.browser.drawings.size();
        f.Form_KeyCommand(key.command);
        if (key.command == WindowCommand::kSnapshot) ++snapshots;
        EXPECT_EQ(t.shell.closes - closes_before, key.command == WindowCommand::kClose ? 1 : 0);
        EXPECT_EQ(t.browser.drawings.size() - drawings_before,
                  key.command == WindowCommand::kSnapshot ? 1u : 0u);
    }
    EXPECT_EQ(snapshots, 1) << "Ctrl+S is in the table once";
    EXPECT_EQ(t.shell.closes, 2) << "Ctrl+W and Ctrl+Q close";
    // The button shows its key after the design's tooltip; a reader hears what it does.
    EXPECT_EQ(f.CmndSnapShot.ToolTipText(), "Vistrel !!");
    EXPECT_EQ(f.CmndSnapShot.ShownToolTip(), "Vistrel !! (Ctrl+S)");
    EXPECT_EQ(f.CmndSnapShot.AccessibleName(), "Snapshot of the whole page");
    EXPECT_EQ(f.NavCmd.ShownToolTip(), "Navigate");
    EXPECT_EQ(f.NavCmd.AccessibleName(), "Navigate");
}

TEST_F(WindowCommandsTest, ChoosersAnswerIsTypedIntoTheFolderBox) {
    // The temporary folder stands in as the home folder, so "~" in the box must open the chooser
    // there. The box itself keeps the text as typed.
    const testing::HomeFolder home(folder.Path().string());
    fs::create_directory(folder.Path() / "shots");
    f.TxtFolder.SetText("~");
    f.TxtFolder_IconPress();
    // The chooser opens where the box points.
    EXPECT_EQ(t.shell.chooser_start, folder.Path().string());
    ASSERT_TRUE(t.shell.chooser_answer);

    // Cancelled: nothing changes.
    t.shell.chooser_answer = nullptr;
    EXPECT_EQ(f.TxtFolder.Text(), "~");

    // From an empty box, which disables the button, to a picked folder, which enables it as
    // typing would.
    f.TxtFolder.SetText("");
    ASSERT_FALSE(f.CmndSnapShot.Enabled());
    f.TxtFolder_IconPress();
    EXPECT_EQ(t.shell.chooser_start, "");
    t.shell.PickFolder(folder.Path().string() + "/shots");
    EXPECT_EQ(f.TxtFolder.Text(), folder.Path().string() + "/shots");
    EXPECT_TRUE(f.CmndSnapShot.Enabled());
    // The click goes by the picked folder: the picture lands in "shots" and not in the folder
    // above it.
    f.CmndSnapShot.Click();
    EXPECT_TRUE(fs::exists(folder.Path() / "shots" / "Keys.BMP"));
}

// Tries an existing folder, a regular file and a path that does not exist. The box is emptied
// before each, so a refused drop must leave it empty and the button disabled.
TEST_F(WindowCommandsTest, OnlyAFolderDroppedOnTheBoxIsTaken) {
    fs::create_directory(folder.Path() / "dropped");
    WriteFileBytes(folder.Path() / "picture.png", "a file");
    struct Case {
        std::string dropped;
        bool taken;
    };
    const std::vector<Case> cases = {
        {folder.Path().string() + "/dropped", true},
        {folder.Path().string() + "/picture.png", false},
        {folder.Path().string() + "/gone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        f.TxtFolder.SetText("");
        EXPECT_EQ(f.TxtFolder_Drop(c.dropped), c.taken);
        EXPECT_EQ(f.TxtFolder.Text(), c.taken ? c.dropped : "");
        EXPECT_EQ(f.CmndSnapShot.Enabled(), c.taken);
    }
}

TEST_F(WindowCommandsTest, LeftoversOfEndedRunsGoBeforeEachSnapshotOnlyFromItsFolder) {
    // Both names differ only in the process they belong to. The parent process is running when it
    // is asked for, so its file must be taken for one still being written.
    const std::string dead = EndedWritersPrefix() + "a1b2c3d4.tmp";
    const std::string living = HiddenNamePrefix(::getppid()) + "a1b2c3d4.tmp";
    fs::create_directory(folder.Path() / "elsewhere");
    for (const fs::path& path :
         {folder.Path() / dead, folder.Path() / living, folder.Path() / "elsewhere" / dead}) {
        WriteFileBytes(path, std::string(4096, 'x'));
    }
    // One click is enough to clear the snapshot's own folder. The same dead name in the subfolder
    // must survive, which shows that the removal neither descends nor looks elsewhere.
    f.CmndSnapShot.Click();
    EXPECT_TRUE(fs::exists(folder.Path() / "Keys.BMP"));
    EXPECT_FALSE(fs::exists(folder.Path() / dead));
    EXPECT_TRUE(fs::exists(folder.Path() / living));
    EXPECT_TRUE(fs::exists(folder.Path() / "elsewhere" / dead));
}

TEST(WindowStartupLeftoversTest, StartUpRemovesLeftoversOfEndedRunsFromItsFolders) {
    TempDir home;
    // The home folder is replaced before the form exists, so loading it works on the temporary
    // folders and not on those of the user who runs the tests.
    const testing::HomeFolder env(home.Path().string());
    const fs::path user_folder = home.Path() / "Vistrel";
    fs::create_directories(user_folder / "AppFiles");
    const std::string dead = EndedWritersPrefix() + "s7t8u9v0.tmp";
    const std::string living = HiddenNamePrefix(::getppid()) + "s7t8u9v0.tmp";
    for (const fs::path& in : {user_folder, user_folder / "AppFiles"}) {
        WriteFileBytes(in / dead, "left over");
        WriteFileBytes(in / living, "being written");
    }
    FormUnderTest t;
    // No snapshot is taken here: loading the form alone must remove the dead files from both
    // folders and keep the living ones.
    t.form.Form_Load();
    for (const fs::path& in : {user_folder, user_folder / "AppFiles"}) {
        SCOPED_TRACE(in.string());
        EXPECT_FALSE(fs::exists(in / dead));
        EXPECT_TRUE(fs::exists(in / living));
    }
}

}  // namespace
}  // namespace vistrel
