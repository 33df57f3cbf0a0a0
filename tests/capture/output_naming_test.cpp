/*
 * Checks how a page's title becomes the name of a saved picture, running the naming functions
 * against real temporary folders. A title is cleaned first, then joined to a folder and an
 * extension, and a number in brackets is added when that plain name is taken. The number comes
 * from a signed 16-bit counter that each choice hands back for the next one, so tests that take
 * several names must carry it forward themselves. Later tests cover names that outgrow a byte
 * limit, pages whose title is unusable, and names that get taken between the choice and the write.
 */
#include "capture/output_naming.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "support/temp_dir.h"
#include "system/file_system.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The count is in whole pieces, not bytes, so repeating a three-byte character 50 times gives 150
// bytes. A count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// UTF-16 code units of valid UTF-8 `text`.
std::size_t Utf16Units(const std::string& text) {
    std::size_t units = 0;
    // The null end pointer means the walk has no bound other than the terminating zero, so a zero
    // byte inside the text would end the count early, and malformed text must not reach this loop.
    for (const gchar* p = text.c_str(); *p != '\0'; p = g_utf8_find_next_char(p, nullptr)) {
        // Characters above U+FFFF need a surrogate pair in UTF-16: U+1F600 counts as 2, U+4E2D as
        // 1.
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    }
    return units;
}

// ---------------------------------------------------------------------------------------------
// CleanFileName

struct CleanCase {
    const char* label;
    std::string title;
    std::string cleaned;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a
// parameter, which keeps the invalid and zero bytes of some titles out of the test output.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.label; }

class CleanFileNameTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanFileNameTest, GivesTheCleanedText) {
    const CleanCase& c = GetParam();
    const std::string cleaned = CleanFileName(c.title);
    EXPECT_EQ(cleaned, c.cleaned);
    // This must be an ASSERT and come before the length check, because Utf16Units walks the text
    // on the assumption that it is valid. With an explicit length, g_utf8_validate also rejects
    // zero bytes, so the check covers the whole string and not just the part before a zero.
    ASSERT_TRUE(g_utf8_validate(cleaned.data(), static_cast<gssize>(cleaned.size()), nullptr));
    // The limit holds for the result, not just for the input: 60 invalid bytes must come out as 50
    // replacement characters.
    EXPECT_LE(Utf16Units(cleaned), kMaxTitleUnits);
}

const std::string kEmoji = "\xF0\x9F\x98\x80";    // U+1F600, two UTF-16 units
const std::string kHan = "\xE4\xB8\xAD";          // U+4E2D, one unit in three bytes
// One UTF-16 unit in three bytes, so a result made up of these can be three times as long in bytes
// as in units. Each invalid byte gets its own: the two bytes of a truncated sequence give two.
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Titles, CleanFileNameTest,
    ::testing::Values(
        CleanCase{"plain", "Example Domain", "Example Domain"},
        CleanCase{"colon_and_slash", "News: Today / World", "News_ Today _ World"},
        CleanCase{"question_and_less", "Q&A? 3 < 4", "Q&A_ 3 _ 4"},
        CleanCase{"backslashes", "C:\\temp\\file", "C__temp_file"},
        CleanCase{"three_dots", "Release 2.0...final", "Release 2.0..final"},
        CleanCase{"four_dots", "....", ".."},
        CleanCase{"five_dots", ".....", "..."},
        CleanCase{"pairs_apart", "a..b..c", "a.b.c"},
        CleanCase{"trailing_dot_stays", "Welcome.", "Welcome."},
        CleanCase{"sixty_characters",
                  "A very long page title that goes on and on: chapter 12 of 40",
                  "A very long page title that goes on and on_ chapte"},
        CleanCase{"empty", "", ""},
        CleanCase{"all_nine", "\\/:*?\"<>|", "_________"},
        CleanCase{"others_stay", " tab\there & 100% 'quoted' [x] . ",
                  " tab\there & 100% 'quoted' [x] . "},
        // The cut comes before the dots are folded: 48 x and four dots cut to two, then one.
        CleanCase{"cut_before_dots", Repeat("x", 48) + "....", Repeat("x", 48) + "."},
        CleanCase{"cut_before_replacing", Repeat("x", 49) + ":abc", Repeat("x", 49) + "_"},
        // An emoji that would take units 50 and 51 is left out whole.
        CleanCase{"emoji_across_the_cut", Repeat("a", 49) + kEmoji + "b", Repeat("a", 49)},
        CleanCase{"emoji_ending_at_the_cut", Repeat("a", 48) + kEmoji + "b",
                  Repeat("a", 48) + kEmoji},
        CleanCase{"emoji_only", Repeat(kEmoji, 26), Repeat(kEmoji, 25)},
        // Lengths are UTF-16 units, not bytes.
        CleanCase{"han_characters", Repeat(kHan, 51), Repeat(kHan, 50)},
        CleanCase{"invalid_byte", std::string("ab\xFF") + "c", "ab" + kReplacement + "c"},
        CleanCase{"truncated_sequence", "ab\xE2\x82", "ab" + kReplacement + kReplacement},
        CleanCase{"zero_byte", std::string("a\0b", 3), "a" + kReplacement + "b"},
        CleanCase{"invalid_bytes_counted_once_each", Repeat("\xFF", 60), Repeat(kReplacement, 50)}),
    [](const ::testing::TestParamInfo<CleanCase>& param) {
        // The label becomes part of the test's name, so it must be unique within the suite and
        // hold only ASCII letters, digits and underscores.
        return std::string(param.param.label);
    });
// clang-format on

// ---------------------------------------------------------------------------------------------
// FolderExists

class FolderExistsTest : public ::testing::Test {
protected:
    // Sets up one real folder and one ordinary file, so that an existing path of the wrong kind
    // can be told from one that doesn't exist. The body can already use dir_ because members are
    // constructed before it runs.
    FolderExistsTest() {
        fs::create_directory(dir_.Path() / "Pictures");
        WriteFileBytes(dir_.Path() / "picture.BMP", "BM");
    }
    TempDir dir_;
};

TEST_F(FolderExistsTest, TellsFoldersFromEverythingElse) {
    struct Case {
        std::string path;
        bool exists;
    };
    // A trailing slash must not change the answer, either for the folder or for the file. The last
    // path is five bytes with a zero in second place: read as a C string it would be "/", which
    // exists, so the expected false shows that the path must not be cut at the zero.
    const std::vector<Case> cases = {
        {dir_.File("Pictures"), true},
        {dir_.File("Pictures") + "/", true},
        {"/", true},
        {dir_.File("picture.BMP"), false},
        {dir_.File("picture.BMP") + "/", false},
        {dir_.File("missing"), false},
        {dir_.File("missing") + "/", false},
        {"", false},
        {std::string("/\0tmp", 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        EXPECT_EQ(FolderExists(c.path), c.exists);
    }
}

// ---------------------------------------------------------------------------------------------
// Choosing the name

class OutputNameTest : public ::testing::Test {
protected:
    // The closing slash is needed because the chosen path is expected to be exactly folder plus
    // file name, with no separator put in between.
    std::string Folder() const { return dir_.Path().string() + "/"; }

    // A snapshot as the snapshot command takes one: the name is chosen, the writer creates the
    // file, and only then is the counter stored. Returns the file's name.
    std::string Snap(const std::string& title, const std::string& extension) {
        const OutputName name = ChooseOutputName(Folder(), CleanFileName(title), extension, fcopy_);
        // symlink_status looks at the entry itself, so a link whose target doesn't exist also
        // counts as something that would be replaced.
        EXPECT_FALSE(fs::exists(fs::symlink_status(name.path))) << name.path << " is replaced";
        // The running number makes each content different, so a later snapshot written over an
        // earlier one shows up as a mismatch in ExpectNothingLost.
        const std::string content = "snapshot " + std::to_string(++snapshots_);
        WriteFileBytes(name.path, content);
        written_.push_back({name.path, content});
        fcopy_ = name.next_fcopy;
        return fs::path(name.path).filename().string();
    }

    // Every file written so far still holds what was written into it.
    void ExpectNothingLost() const {
        for (const auto& [path, content] : written_)
            EXPECT_EQ(ReadFileBytes(path), content) << path;
    }

    // Makes a file that looks left over from before the test. It isn't recorded in written_, so
    // ExpectNothingLost doesn't cover it and a test that cares must read it back itself.
    void Touch(const std::string& name) { WriteFileBytes(dir_.Path() / name, "earlier"); }

    TempDir dir_;
    // One counter for all titles and extensions in a test, starting at 0 as after a program start.
    // Snap passes it in and replaces it with the value handed back.
    std::int16_t fcopy_ = 0;
    int snapshots_ = 0;
    std::vector<std::pair<std::string, std::string>> written_;
};

struct SnapStep {
    std::string title;
    std::string extension;
    std::string file_name;
    std::int16_t fcopy_after;
};

TEST_F(OutputNameTest, NamesASequenceFromStartUp) {
    // A free plain name sets the counter to 1 whatever it was, which is why the first numbered
    // name here is (1) and not (0). The last step shows the same reset from 3 back to 1, since the
    // .PNG name is free although the .BMP names are taken.
    const std::vector<SnapStep> steps = {
        {"Example Domain", ".BMP", "Example Domain.BMP", 1},
        {"Example Domain", ".BMP", "Example Domain (1).BMP", 2},
        {"Example Domain", ".BMP", "Example Domain (2).BMP", 3},
        {"Example Domain", ".PNG", "Example Domain.PNG", 1},
    };
    for (const SnapStep& step : steps) {
        SCOPED_TRACE(step.file_name);
        EXPECT_EQ(Snap(step.title, step.extension), step.file_name);
        EXPECT_EQ(fcopy_, step.fcopy_after);
    }
    ExpectNothingLost();
}

// With the counter still at 0 and the plain name already on disk, nothing has set the counter to
// 1, so numbering begins at (0).
TEST_F(OutputNameTest, StartsNumberingAtZeroAfterARestart) {
    Touch("Example Domain.BMP");
    EXPECT_EQ(Snap("Example Domain", ".BMP"), "Example Domain (0).BMP");
    EXPECT_EQ(fcopy_, 1);
}

// Another page's plain save sets the shared counter back to 1, so the next numbered name of the
// first page is one that it has already used.
TEST_F(OutputNameTest, SkipsANumberedNameUsedSinceTheCounterWentBack) {
    // In the last step the counter is 1 but (1) exists, so the search moves on to (2) and hands
    // back 3, one past the number used and not one past the number it started from.
    const std::vector<SnapStep> steps = {
        {"Example Domain", ".JPG", "Example Domain.JPG", 1},
        {"Example Domain", ".JPG", "Example Domain (1).JPG", 2},
        {"Other Page", ".JPG", "Other Page.JPG", 1},
        {"Example Domain", ".JPG", "Example Domain (2).JPG", 3},
    };
    for (const SnapStep& step : steps) {
        SCOPED_TRACE(step.file_name);
        EXPECT_EQ(Snap(step.title, step.extension), step.file_name);
        EXPECT_EQ(fcopy_, step.fcopy_after);
    }
    ExpectNothingLost();
}

// Gaps are filled from the counter upwards. From 0, the names (0) and (1) are taken, so (2) is
// used and the counter becomes 3. From 3, that name is taken too, so (4) is used and the counter
// becomes 5.
TEST_F(OutputNameTest, SkipsNumberedNamesLeftByAnEarlierRun) {
    for (const char* name : {"Example Domain.BMP", "Example Domain (0).BMP",
                             "Example Domain (1).BMP", "Example Domain (3).BMP"}) {
        Touch(name);
    }
    EXPECT_EQ(Snap("Example Domain", ".BMP"), "Example Domain (2).BMP");
    EXPECT_EQ(fcopy_, 3);
    EXPECT_EQ(Snap("Example Domain", ".BMP"), "Example Domain (4).BMP");
    EXPECT_EQ(fcopy_, 5);
    for (const char* name : {"Example Domain.BMP", "Example Domain (0).BMP",
                             "Example Domain (1).BMP", "Example Domain (3).BMP"}) {
        EXPECT_EQ(ReadFileBytes(dir_.Path() / name), "earlier") << name;
    }
    ExpectNothingLost();
}

struct CounterCase {
    const char* label;
    std::int16_t fcopy;
    std::vector<std::string> present;
    std::string file_name;
    // One past the number used in file_name, in 16-bit arithmetic, or 1 when the plain name was
    // free.
    std::int16_t next_fcopy;
};

TEST_F(OutputNameTest, FollowsTheCounterToTheFirstFreeName) {
    // The counter is signed and wraps. In "wraps" it starts at 32767, that name is taken, the next
    // number is -32768, and the value handed back is -32767. Negative numbers appear in the name
    // as they are, and counting up from -1 leads to 0. Only the exact name blocks a number, so
    // "Page (3).PNG" leaves "Page (3).BMP" free.
    const std::vector<CounterCase> cases = {
        {"plain_free", 0, {}, "Page.BMP", 1},
        {"plain_free_resets_counter", 7, {}, "Page.BMP", 1},
        {"plain_taken", 0, {"Page.BMP"}, "Page (0).BMP", 1},
        {"plain_taken_counter_3", 3, {"Page.BMP"}, "Page (3).BMP", 4},
        {"numbers_taken", 3, {"Page.BMP", "Page (3).BMP", "Page (4).BMP"}, "Page (5).BMP", 6},
        {"other_extension_not_in_the_way", 3, {"Page.BMP", "Page (3).PNG"}, "Page (3).BMP", 4},
        {"largest", 32767, {"Page.BMP"}, "Page (32767).BMP", -32768},
        {"wraps", 32767, {"Page.BMP", "Page (32767).BMP"}, "Page (-32768).BMP", -32767},
        {"negative", -1, {"Page.BMP"}, "Page (-1).BMP", 0},
        {"negative_to_zero", -1, {"Page.BMP", "Page (-1).BMP"}, "Page (0).BMP", 1},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs its own empty folder, because the cases share the title "Page" and files
        // from one would block names in the next.
        TempDir dir;
        for (const std::string& name : c.present) WriteFileBytes(dir.Path() / name, "earlier");
        const std::string folder = dir.Path().string() + "/";
        const OutputName name = ChooseOutputName(folder, "Page", ".BMP", c.fcopy);
        EXPECT_EQ(name.path, folder + c.file_name);
        EXPECT_EQ(name.next_fcopy, c.next_fcopy);
    }
}

TEST_F(OutputNameTest, JoinsTheCleanedTitleAndExtensionAsTheyAre) {
    // Dots are folded in the title alone, before the extension is joined, so "Welcome." keeps the
    // double dot in "Welcome..BMP". An empty title gives just the extension. The counter value of
    // 3 leaves no trace in the path because each plain name is free.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Example Domain", "Example Domain.BMP"},
        {"Welcome.", "Welcome..BMP"},
        {"", ".BMP"},
    };
    for (const auto& [title, file_name] : cases) {
        SCOPED_TRACE(file_name);
        EXPECT_EQ(ChooseOutputName(Folder(), CleanFileName(title), ".BMP", 3).path,
                  Folder() + file_name);
    }
}

TEST_F(OutputNameTest, CountsAnyEntryWithThePlainNameAsTaken) {
    struct Case {
        const char* label;
        std::string title;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*make)(const fs::path&);
    };
    // The links are the hard cases. A check that follows links would report the dangling one as
    // absent and offer its name, so the entry itself has to be examined. Both link targets are
    // relative and resolve inside the case's own folder, where "nowhere" doesn't exist.
    const std::vector<Case> cases = {
        {"hidden_file", ".profile", [](const fs::path& p) { WriteFileBytes(p, "earlier"); }},
        {"empty_title_hidden_file", "", [](const fs::path& p) { WriteFileBytes(p, "earlier"); }},
        {"directory", "Example Domain", [](const fs::path& p) { fs::create_directory(p); }},
        {"dangling_link", "Example Domain",
         [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
        {"link_to_file", "Example Domain",
         [](const fs::path& p) {
             WriteFileBytes(p.parent_path() / "target", "earlier");
             fs::create_symlink("target", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string folder = dir.Path().string() + "/";
        const fs::path plain = folder + c.title + ".BMP";
        c.make(plain);
        // Taken without following links and compared again after the choice, which shows that
        // choosing a name leaves the existing entry in place as the same kind of thing.
        const auto before = fs::symlink_status(plain).type();
        const OutputName name = ChooseOutputName(folder, c.title, ".BMP", 0);
        EXPECT_EQ(name.path, folder + c.title + " (0).BMP");
        EXPECT_EQ(name.next_fcopy, 1);
        EXPECT_EQ(fs::symlink_status(plain).type(), before);
    }
}

TEST_F(OutputNameTest, RefusesWhenEveryNumberIsTaken) {
    const std::string stem = Folder() + "Page";
    WriteFileBytes(stem + ".BMP", "");
    // The loop variable is an int because a 16-bit one could never exceed 32767 and the loop
    // wouldn't end. It makes 65536 files, one for each value of the counter.
    for (int n = -32768; n <= 32767; ++n) {
        // The unnamed stream creates an empty file and closes it at the end of the statement, so
        // open files don't pile up.
        std::ofstream(stem + " (" + std::to_string(n) + ").BMP");
    }
    // A stream that can't create its file fails silently. Checking the last name catches a run
    // that stopped part way, for example on a full disk, before the search is blamed for finding a
    // free number.
    ASSERT_TRUE(fs::exists(stem + " (32767).BMP"));
    try {
        // Starting at 12 means the search has to go up to 32767, wrap to -32768 and come back
        // round to 11 before it may give up. The message still names the two ends of the range,
        // not the starting point.
        ChooseOutputName(Folder(), "Page", ".BMP", 12);
        FAIL() << "a name was chosen";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kFileAccess);
        EXPECT_THAT(error.Description(), HasSubstr("No free file name"));
        EXPECT_THAT(error.Description(), HasSubstr("Page (-32768).BMP"));
        EXPECT_THAT(error.Description(), HasSubstr("Page (32767).BMP"));
    }
}

// ---------------------------------------------------------------------------------------------
// Names too long

void ExpectTooLong(const std::function<void()>& choose, const std::string& what,
                   const std::string& limit) {
    // Runs a choice that must be refused and checks the error's number and text. The function
    // returns void because FAIL needs that: it records the failure and returns.
    try {
        choose();
        FAIL() << "a name was chosen";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Number(), error_number::kFileAccess);
        EXPECT_THAT(error.Description(), HasSubstr(what));
        // The closing full stop pins the whole number, so a limit of 255 can't be matched by a
        // longer number that begins with the same digits.
        EXPECT_THAT(error.Description(), HasSubstr("at most " + limit + "."));
    }
}

TEST_F(OutputNameTest, RefusesANameLongerThanTheFileSystemAllows) {
    // Titles that skip the cleaner, so they can outgrow the usual 255 bytes.
    ExpectTooLong([&] { ChooseOutputName(Folder(), Repeat("a", 252), ".BMP", 0); },
                  "File name too long", "255");
    // The extension counts towards the limit: 251 + 4 bytes is exactly 255 and is allowed, while
    // the 252 above makes 256.
    EXPECT_NO_THROW(ChooseOutputName(Folder(), Repeat("a", 251), ".BMP", 0));
}

TEST_F(OutputNameTest, RefusesACleanedTitleTooLongForASmallerLimit) {
    // eCryptfs with encrypted names allows 143 bytes; 50 Han characters take 150.
    const NameLimits limits{143, 4095};
    // The cleaner cuts 60 characters to 50 units, which satisfies its own limit but is still 150
    // bytes, or 154 with the extension. The unit limit on titles therefore doesn't replace the
    // byte limit on names.
    const std::string title = CleanFileName(Repeat(kHan, 60));
    ExpectTooLong([&] { ChooseOutputName(Folder(), title, ".BMP", 0, limits); },
                  "File name too long", "143");
}

TEST_F(OutputNameTest, RefusesANumberedNameThatNoLongerFits) {
    // The plain name is exactly 255 bytes and can be created. Once it is taken, " (0)" adds four
    // more and makes 259, so the length has to be checked again for the numbered name.
    const std::string title = Repeat("a", 251);
    Touch(title + ".BMP");
    ExpectTooLong([&] { ChooseOutputName(Folder(), title, ".BMP", 0); }, "File name too long",
                  "255");
}

TEST_F(OutputNameTest, RefusesAPathLongerThanTheSystemAllows) {
    // A real folder, spelled long enough that only the picture's name takes it over the limit.
    std::string folder = Folder();
    while (folder.size() < 4090) folder += "./";
    // Each "./" adds two bytes without changing the folder meant, so the loop stops at 4090 or
    // 4091. That is still a usable path, but the 18 bytes of "Example Domain.BMP" take it past
    // 4095, while the name alone is far below its own limit.
    ASSERT_TRUE(FolderExists(folder));
    ExpectTooLong([&] { ChooseOutputName(folder, "Example Domain", ".BMP", 0); }, "Path too long",
                  "4095");
}

// ---------------------------------------------------------------------------------------------
// Pages without a usable title

struct UntitledCase {
    const char* label;
    std::string title;
    std::string address;
    std::string name;
};

void PrintTo(const UntitledCase& c, std::ostream* os) { *os << c.label; }

class PageFileNameTest : public ::testing::TestWithParam<UntitledCase> {};

// No picture is ever hidden: a name never starts with a dot and is never blank.
TEST_P(PageFileNameTest, NamesThePictureSoThatItCanBeSeen) {
    const UntitledCase& c = GetParam();
    // A title that is blank or would begin with a dot gives way to the address: its host, or for a
    // file page the last part of its path. If that is absent or hidden as well, the name is
    // "Untitled".
    const std::string name = PageFileName(c.title, c.address);
    EXPECT_EQ(name, c.name);
    // Must stop the test when it fails, because front() on an empty string is undefined.
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.front(), '.');
}

// The address part is made fit for a file name too: the port is dropped, "%20" becomes a space,
// and the host [::1] loses its brackets and has its colons replaced, giving "__1". A title such as
// " .x" is kept, since its first character is a space and not a dot.
INSTANTIATE_TEST_SUITE_P(
    Titles, PageFileNameTest,
    ::testing::Values(
        UntitledCase{"titled", "Example Domain", "http://example.com/", "Example Domain"},
        UntitledCase{"titled_starting_with_space", " .x", "http://example.com/", " .x"},
        UntitledCase{"empty_on_a_host", "", "http://127.0.0.1:8080/page.html", "127.0.0.1"},
        UntitledCase{"spaces_on_a_host", "   ", "https://www.example.org/a/b?c=d",
                     "www.example.org"},
        UntitledCase{"two_dots", "..", "https://example.net/", "example.net"},
        UntitledCase{"three_dots", "...", "https://example.net/", "example.net"},
        UntitledCase{"hidden", ".hidden", "https://example.net/", "example.net"},
        UntitledCase{"ipv6_host", "", "http://[::1]:8000/", "__1"},
        UntitledCase{"file_page", "", "file:///home/user/My%20Page.html", "My Page.html"},
        UntitledCase{"file_page_with_hidden_title", "..", "file:///tmp/report.htm", "report.htm"},
        UntitledCase{"file_folder", "", "file:///home/user/", "Untitled"},
        UntitledCase{"hidden_file_page", "", "file:///home/user/.notes.html", "Untitled"},
        UntitledCase{"data_page", "", "data:text/html,<p>hello</p>", "Untitled"},
        UntitledCase{"about_blank", "", "about:blank", "Untitled"},
        UntitledCase{"no_address", "", "", "Untitled"},
        UntitledCase{"unparsable_address", "", "not an address", "Untitled"},
        UntitledCase{"engine_error_page", "", "http://127.0.0.1:9/", "127.0.0.1"}),
    [](const ::testing::TestParamInfo<UntitledCase>& case_info) { return case_info.param.label; });

// ---------------------------------------------------------------------------------------------
// Saving under a free name while other programs write into the folder

class FreeNameTest : public ::testing::Test {
protected:
    std::string Folder() const { return dir_.Path().string() + "/"; }
    TempDir dir_;
};

struct RaceCase {
    const char* label;
    std::int16_t fcopy;
    std::vector<std::string> present;
    // Made by "another program" under each name the writer is given, before it writes there.
    int names_taken_meanwhile;
    std::string file_name;
    std::int16_t next_fcopy;
};

// The writer here is a stand-in that writes as the image writer does, a new file that fails on
// "exists"; the image writer's own test puts the real one through the same race.
TEST_F(FreeNameTest, ANameTakenMeanwhileGivesTheNextFreeNumberAndFCopyFollows) {
    // In "skips_old_files_too" the plain name exists, so (0) is offered and taken, then (1) is
    // offered and taken, then (2) is an old file, which leaves (3) and a counter of 4. In
    // "plain_taken_meanwhile" the plain name is lost to the other program, so numbering starts
    // from the counter at 5 instead of resetting it to 1.
    const std::vector<RaceCase> cases = {
        {"plain_free", 5, {}, 0, "Page.BMP", 1},
        {"plain_taken_meanwhile", 5, {}, 1, "Page (5).BMP", 6},
        {"numbered_taken_meanwhile", 2, {"Page.BMP"}, 1, "Page (3).BMP", 4},
        {"two_taken_meanwhile", 2, {"Page.BMP"}, 2, "Page (4).BMP", 5},
        {"skips_old_files_too", 0, {"Page.BMP", "Page (2).BMP"}, 2, "Page (3).BMP", 4},
        {"counter_wraps", 32767, {"Page.BMP"}, 1, "Page (-32768).BMP", -32767},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one folder and the same title, so it is emptied and made again at the
        // same path before each of them.
        fs::remove_all(dir_.Path());
        fs::create_directory(dir_.Path());
        for (const std::string& name : c.present) WriteFileBytes(dir_.Path() / name, "earlier");
        std::vector<std::string> taken;
        const OutputName name =
            SaveUnderFreeName(Folder(), "Page", ".BMP", c.fcopy, [&](const FileTarget& target) {
                // A copy, because the path changes each time a name turns out to be taken.
                std::string path = target.path;
                while (true) {
                    // Until the quota is used up, the name just offered is occupied before the
                    // writer looks at it, which forces the collision on each of the first
                    // names_taken_meanwhile attempts.
                    if (static_cast<int>(taken.size()) < c.names_taken_meanwhile) {
                        WriteFileBytes(path, "other program");
                        taken.push_back(path);
                    }
                    if (!fs::exists(fs::symlink_status(path))) {
                        WriteFileBytes(path, "picture");
                        return;
                    }
                    // The writer reports the name it lost and gets the next candidate. The caller
                    // isn't told separately which name worked, so the result has to reflect the
                    // last one handed out here.
                    path = target.next_when_taken(path);
                }
            });
        // The returned path and counter must belong to the name finally written, not to the first
        // one offered.
        EXPECT_EQ(fs::path(name.path).filename().string(), c.file_name);
        EXPECT_EQ(name.next_fcopy, c.next_fcopy);
        EXPECT_EQ(ReadFileBytes(name.path), "picture");
        // Losing the race must not cost the other program its data: each file it made still has
        // its own content.
        for (const std::string& path : taken) EXPECT_EQ(ReadFileBytes(path), "other program");
        for (const std::string& present : c.present) {
            EXPECT_EQ(ReadFileBytes(dir_.Path() / present), "earlier");
        }
    }
}

}  // namespace
}  // namespace vistrel
