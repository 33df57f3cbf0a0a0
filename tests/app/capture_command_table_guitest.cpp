// Command lines as users of capture tools type them, one row each: the real program run in a
// home folder of its own on pages from a server on 127.0.0.1, with the files, lines and exit
// status each must give. Every picture is decoded again and checked at its marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::DecodePicture;
using testing::HttpServer;
using testing::ProgramRun;
using testing::TempDir;

// The rows also spell this height out in their expected lines, as 2000 and, at twice the pixels,
// 4000. Changing it here means changing those texts too.
constexpr int kPageHeight = 2000;

// Red at the top left, blue at the bottom left, white between; as wide as its view.
std::string MarkedPage(const std::string& title) {
    // The title goes in as it is, unescaped, and a row that saves into a folder expects the file
    // to be named after it. The boxes are placed absolutely, so the body has no height of its own
    // and the lowest ones, ending at 1900 + 100 = 2000 and 1999 + 1 = 2000, set the document's.
    // Tests below cut and replace exact pieces of this text, such as "</style>", "</body>" and the
    // first "#f00". If a piece were no longer found, find would give npos and replace would throw
    // std::out_of_range.
    return "<!doctype html><html><head><title>" + title +
           "</title><style>html,body{margin:0;background:#fff}div{position:absolute;left:0;"
           "width:100px;height:100px}</style></head><body><div style=\"top:0;background:#f00\">"
           "</div><div style=\"top:" +
           std::to_string(kPageHeight - 100) +
           "px;background:#00f\"></div><div style=\"top:" + std::to_string(kPageHeight - 1) +
           "px;height:1px;width:1px\"></div></body></html>";
}

// Packs the first three bytes of a pixel as 0xRRGGBB, so that bytes FF, 00, 00 give 0xFF0000 and
// compare directly with the colours in the rows. ExpectPicture asserts the picture's size before
// it calls this, which keeps the places it asks for within a picture of the expected size.
std::uint32_t Rgb(const testing::DecodedPicture& picture, int x, int y) {
    const std::uint8_t* pixel = picture.Pixel(x, y);
    return (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
}

// A picture a row expects: where (relative to the home folder, or "-" for standard output),
// its type and size; its marks are checked where the size allows.
struct ExpectedPicture {
    // Rows fill these fields by position, so a new field belongs at the end with a default value;
    // one put in between would shift the values of the rows.
    std::string path;
    std::string format;
    // The file's own pixels, after scaling: a page 1200 wide at scale 2 is 2400 here.
    int width;
    int height;
    // Device pixels to each of the page's pixels.
    int scale = 1;
    // The colour at the top left mark: white where the page had not put it there yet.
    std::uint32_t top_left = 0xFF0000u;
    // For a page of its own, the colours at these places instead of the marks.
    struct Point {
        int x, y;
        std::uint32_t colour;
    };
    // Places are counted in the picture's pixels and are not multiplied by scale. When the list is
    // not empty, scale and top_left play no part in the check, which is why helpers below pass 0
    // for top_left.
    std::vector<Point> points = {};
};

// Decodes one picture and compares type, size and colours. The first argument holds the picture's
// bytes when the expected path is "-" and goes unused otherwise, since the file is then read from
// the home folder. A failed ASSERT leaves only this function: RunRows carries on with the row's
// next picture and its other checks.
void ExpectPicture(const std::string& bytes_or_path, const ExpectedPicture& expected,
                   const TempDir& home) {
    SCOPED_TRACE(expected.path);
    std::string path = home.File(expected.path);
    // Bytes from standard output are first written to a file in the row's home, so that both kinds
    // of picture go through the same decoder.
    if (expected.path == "-") {
        path = home.File("standard-output.picture");
        testing::WriteFileBytes(path, bytes_or_path);
    }
    std::string error;
    const auto picture = DecodePicture(path, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->format, expected.format);
    // Width and height end the check when they differ, because the places below are chosen for the
    // expected size and could lie outside a smaller picture. A wrong type only records a failure
    // and lets the colours be checked as well.
    ASSERT_EQ(picture->width, expected.width);
    ASSERT_EQ(picture->height, expected.height);
    const bool lossy = expected.format == "jpeg";
    // PNG and BMP must match exactly. JPEG changes colours slightly, so each channel may be off by
    // up to 24: for a wanted FF0000, a pixel of F01010 differs by 15, 16 and 16 and passes, while
    // E60000 differs by 25 in red and fails. The channels are judged one by one, so a large error
    // in one is not hidden by the other two.
    const auto near = [lossy](std::uint32_t got, std::uint32_t want) {
        if (!lossy) return got == want;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((got >> shift) & 0xFF);
            const int b = static_cast<int>((want >> shift) & 0xFF);
            if (std::abs(a - b) > 24) return false;
        }
        return true;
    };
    // A page without the usual marks is judged by its own points alone. The return keeps the mark
    // checks below from looking for colours that page does not have.
    if (!expected.points.empty()) {
        for (const auto& point : expected.points) {
            // The place is written before std::hex, so it reads in decimal and only the colour
            // found is in hexadecimal.
            EXPECT_TRUE(near(Rgb(*picture, point.x, point.y), point.colour))
                << point.x << "," << point.y << ": " << std::hex << Rgb(*picture, point.x, point.y);
        }
        return;
    }
    // The marks are described in page pixels and multiplied here. The mark is 100 page pixels
    // wide, so at scale 3 it ends at 300: its middle is read at 150, its inside at 294 and the
    // white beside it at 306.
    const int scale = expected.scale;
    EXPECT_TRUE(near(Rgb(*picture, 50 * scale, 50 * scale), expected.top_left));
    // The mark ends where the page says, in device pixels.
    EXPECT_TRUE(near(Rgb(*picture, 98 * scale, 50 * scale), expected.top_left));
    // Together with the check at 98 this pins the edge down. A page drawn at its plain size on a
    // canvas twice as wide would end its mark at 100, and the pixel at 196 would already be white.
    EXPECT_TRUE(near(Rgb(*picture, 102 * scale, 50 * scale), 0xFFFFFFu));
    // Only a picture of the whole document reaches the blue mark; a row with a typed size such as
    // 640 x 480 skips this. At scale 2 the height is 4000 and the pixel read is (100, 3900), the
    // middle of the mark, which shows that the lower end was really drawn and not merely given
    // room.
    if (expected.height == kPageHeight * scale) {
        EXPECT_TRUE(near(Rgb(*picture, 50 * scale, (kPageHeight - 50) * scale), 0x0000FFu));
    }
}

// One run of the program and what it must leave behind. Rows are filled by position: to reach a
// late field such as standard_input, a row has to write out the ones before it, with {} or ""
// where they do not apply.
struct Row {
    // Shown with each failure of the row, through SCOPED_TRACE.
    const char* name;
    // "{url}" stands for the page's address, "{other}" for a second page's.
    std::vector<std::string> arguments;
    // Files there before the run, relative to the home folder, and their bytes.
    std::vector<std::pair<std::string, std::string>> existing;
    // The rows expect 0 for a run that did all it was asked, 2 where the command line or a file it
    // names as input is refused, and 1 where a run fails later, even if some of its pictures were
    // made.
    int status;
    // A picture on standard output has to come first in the list, as RunRows looks at the first
    // entry alone to decide whether standard output holds text. An empty list checks no picture.
    std::vector<ExpectedPicture> pictures;
    // Lines on standard output, placeholders as in the arguments; none checked for "-".
    std::vector<std::string> out_lines;
    // A part of standard error, when one is expected.
    std::string err_part;
    // Files that must keep the bytes they had (from `existing`) or stay absent (not there).
    std::vector<std::string> unchanged;
    // A part standard error must not hold.
    std::string err_absent = {};
    // Where standard output goes instead of the test, when not empty.
    std::string standard_output_path = {};
    // What the program reads on standard input, placeholders as in the arguments.
    std::optional<std::string> standard_input = std::nullopt;
};

// Runs tables of rows against one server. Googletest builds a new fixture for each test, so pages
// do not carry over between tests, while the rows of one test share the server and its record of
// requests. A test serves its special pages first and then calls RunRows, which adds the two
// common ones.
class CaptureCommandTableGuiTest : public ::testing::Test {
protected:
    // Puts the real addresses and the home folder in place of the placeholders, which cannot be
    // written into the rows because they are known only once the server and the row's home exist.
    // Text without a placeholder comes back unchanged.
    std::string Fill(std::string text, const TempDir& home) const {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{url}", server.Url("/page.html")},
              {"{other}", server.Url("/other.html")},
              {"{base}", server.Url("")},
              {"{home}", home.Path().string()}}) {
            // Each search starts again from the beginning until the key is gone, so repeated
            // placeholders are all filled. A value must therefore not contain its own key, or the
            // loop would not end.
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }

    // Takes each row through the same steps: a new home, the files that were there before, the
    // run, then its status, pictures, lines, messages and untouched files. Most checks are
    // EXPECTs, so one run reports as many differences as it can.
    void RunRows(const std::vector<Row>& rows) {
        server.Serve("/page.html", MarkedPage("Marked"));
        server.Serve("/other.html", MarkedPage("Other"));
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Every row starts in a home of its own. Rows of one table use the same names, such as
            // g.png or late.png, and the program refuses a file that exists unless --overwrite is
            // given, so a shared folder would make later rows fail.
            TempDir home;
            for (const auto& [path, bytes] : row.existing) {
                // Makes the folders above a file that lies deeper; for a plain name the parent is
                // the home itself, which is there already and causes no error.
                fs::create_directories(fs::path(home.File(path)).parent_path());
                // The contents are filled too, which lets an address list in a file name the
                // server's pages.
                testing::WriteFileBytes(home.File(path), Fill(bytes, home));
            }
            // Put before each row's arguments, so the rows leave it out.
            std::vector<std::string> arguments = {"--capture"};
            for (const std::string& argument : row.arguments)
                arguments.push_back(Fill(argument, home));
            // No value and an empty text stay distinct here: a row that sets nothing passes
            // nothing on, and only a row that gives text has it filled and fed to the program.
            std::optional<std::string> standard_input;
            if (row.standard_input) standard_input = Fill(*row.standard_input, home);
            // HOME and the folder the program runs in are both the row's home. The first gives the
            // default place {home}/Vistrel, the second makes relative names such as shot.png land
            // where ExpectPicture looks for them.
            const ProgramRun run = testing::RunVistrel(
                arguments, {{"HOME", home.Path().string()}}, std::chrono::seconds(120),
                home.Path().string(), standard_input, row.standard_output_path);
            // A run that did not exit by itself has no status or output worth comparing, so this
            // leaves RunRows and the later rows are not run.
            ASSERT_TRUE(run.exited) << run.err;
            EXPECT_EQ(run.exit_status, row.status) << run.err;
            for (const ExpectedPicture& picture : row.pictures) {
                ExpectPicture(picture.path == "-" ? run.out : std::string(), picture, home);
            }
            // The bytes of a picture are not lines of text, so out_lines is left unchecked for
            // such a row; the result line is then looked for on standard error through err_part.
            const bool picture_on_out = !row.pictures.empty() && row.pictures[0].path == "-";
            if (!picture_on_out) {
                std::vector<std::string> lines;
                for (const std::string& line : row.out_lines) lines.push_back(Fill(line, home));
                // The comparison is of the whole output, in order. An empty out_lines is thus a
                // demand of its own: the failing rows must print no result line.
                EXPECT_EQ(run.OutLines(), lines);
            }
            // An empty err_part asks nothing of standard error; it does not require it to be
            // silent. A row that needs a message to be missing says so with err_absent.
            if (!row.err_part.empty()) {
                EXPECT_NE(run.err.find(Fill(row.err_part, home)), std::string::npos) << run.err;
            }
            if (!row.err_absent.empty()) {
                EXPECT_EQ(run.err.find(Fill(row.err_absent, home)), std::string::npos) << run.err;
            }
            // The row's existing files decide which check applies. A name found there must still
            // hold its bytes, compared as the row writes them, without Fill; a name not found
            // there must not exist after the run. That name can be a folder: "Vistrel" means that
            // the default folder was not made.
            for (const std::string& path : row.unchanged) {
                std::optional<std::string> before;
                for (const auto& [existing, bytes] : row.existing) {
                    if (existing == path) before = bytes;
                }
                if (before) {
                    EXPECT_EQ(testing::ReadFileBytes(home.File(path)), *before) << path;
                } else {
                    EXPECT_FALSE(fs::exists(home.File(path))) << path;
                }
            }
        }
    }

    // Its address goes into {url}, {other} and {base}, and after the rows a test can ask it what
    // the program sent.
    HttpServer server;
};

// The name given to --output decides its meaning: shot.png, with a picture's extension, is one
// file, while pics/new is a folder in which each picture is named after its page's title, with the
// extension in capitals. Result lines repeat the path as it was typed, so a relative one stays
// relative and {home}/shot.jpeg stays absolute.
TEST_F(CaptureCommandTableGuiTest, WhereThePictureGoes) {
    // Rows with "Vistrel" among the unchanged names show that the default folder is not made when
    // the picture goes elsewhere or the command is refused. The 640 x 480 row cuts the page to
    // that size, so only its upper mark is checked. In the "blocked" row a file stands where a
    // parent folder is needed, which gives the system's "Not a directory", and that file must keep
    // its bytes.
    RunRows({
        {"a file named by its extension",
         {"-o", "shot.png", "{url}"},
         {},
         0,
         {{"shot.png", "png", 1200, kPageHeight}},
         {"{url}\tshot.png\t1200 x 2000"},
         "",
         {"Vistrel"}},
        {"its folders made, its type from an extension in capitals",
         {"--output", "deep/er/shot.JPEG", "-q", "90", "{url}"},
         {},
         0,
         {{"deep/er/shot.JPEG", "jpeg", 1200, kPageHeight}},
         {"{url}\tdeep/er/shot.JPEG\t1200 x 2000"},
         "",
         {}},
        {"a .jpeg file with the type agreeing",
         {"-o", "{home}/shot.jpeg", "-t", "jpg", "{url}"},
         {},
         0,
         {{"shot.jpeg", "jpeg", 1200, kPageHeight}},
         {"{url}\t{home}/shot.jpeg\t1200 x 2000"},
         "",
         {}},
        {"a folder that is missing is made with its parents",
         {"-o", "pics/new", "-t", "bmp", "{url}", "{other}"},
         {},
         0,
         {{"pics/new/Marked.BMP", "bmp", 1200, kPageHeight},
          {"pics/new/Other.BMP", "bmp", 1200, kPageHeight}},
         {"{url}\tpics/new/Marked.BMP\t1200 x 2000", "{other}\tpics/new/Other.BMP\t1200 x 2000"},
         "",
         {}},
        {"a file that exists is kept",
         {"-o", "taken.png", "{url}"},
         {{"taken.png", "the user's own file"}},
         1,
         {},
         {},
         "taken.png exists: give --overwrite",
         {"taken.png"}},
        {"--overwrite replaces it",
         {"-o", "taken.bmp", "--overwrite", "{url}"},
         {{"taken.bmp", "the user's own file"}},
         0,
         {{"taken.bmp", "bmp", 1200, kPageHeight}},
         {"{url}\ttaken.bmp\t1200 x 2000"},
         "",
         {}},
        {"standard output gets the picture and standard error its line",
         {"-o", "-", "-t", "jpeg", "{url}"},
         {},
         0,
         {{"-", "jpeg", 1200, kPageHeight}},
         {},
         "{url}\t-\t1200 x 2000",
         {"Vistrel"}},
        {"short forms for the width and the size",
         {"-w", "800", "-o", "narrow.png", "{url}"},
         {},
         0,
         {{"narrow.png", "png", 800, kPageHeight}},
         {"{url}\tnarrow.png\t800 x 2000"},
         "",
         {}},
        {"a typed size into a BMP file",
         {"-s", "640x480", "-j", "2", "-o", "view.bmp", "{url}"},
         {},
         0,
         {{"view.bmp", "bmp", 640, 480}},
         {"{url}\tview.bmp\t640 x 480"},
         "",
         {}},
        {"a folder that cannot be made says why",
         {"-o", "blocked/pictures", "{url}"},
         {{"blocked", "a file where the folder would be"}},
         1,
         {},
         {},
         "blocked/pictures: the folder cannot be made: Not a directory",
         {"blocked"}},
        {"a type the file name contradicts",
         {"-o", "shot.bmp", "-t", "png", "{url}"},
         {},
         2,
         {},
         {},
         "--type png contradicts the file name \"shot.bmp\"",
         {"shot.bmp", "Vistrel"}},
        {"one file for two addresses",
         {"-o", "shot.png", "{url}", "{other}"},
         {},
         2,
         {},
         {},
         "--output DIR",
         {"shot.png", "Vistrel"}},
        {"--overwrite for a folder",
         {"--overwrite", "-o", "pics", "{url}"},
         {},
         2,
         {},
         {},
         "--overwrite is for --output FILE",
         {"pics", "Vistrel"}},
    });
}

// Addresses read from a list are handled like typed ones: they give the same names, lines and
// errors. A list that cannot be read, or that has no address in it, ends with status 2 and leaves
// the default folder unmade.
TEST_F(CaptureCommandTableGuiTest, AddressesFromAFileOrStandardInput) {
    // Without --output a picture goes to the folder Vistrel in the home, and its line shows the
    // full path.
    const std::string both = "{url}\t{home}/Vistrel/Marked.PNG\t1200 x 2000";
    const std::string other = "{other}\t{home}/Vistrel/Other.PNG\t1200 x 2000";
    // The first list has spaces and a carriage return around an address, and ends in a commented
    // address without a line break. Taking that last line as an address would draw the first page
    // again, and the absence of "Marked (0).PNG" shows that it was not. With "-i -" the typed
    // address comes first in the output although the option stands before it. In the last row the
    // count of 2 is known only after standard input has been read, and the single file name is
    // refused then, before any picture is written.
    RunRows({
        {"a list in a file, blank and # lines skipped",
         {"--input", "list.txt"},
         {{"list.txt", "# the pages\n\n{url}\n   \n  {other}  \r\n#{url}"}},
         0,
         {{"Vistrel/Marked.PNG", "png", 1200, kPageHeight},
          {"Vistrel/Other.PNG", "png", 1200, kPageHeight}},
         {both, other},
         "",
         {"Vistrel/Marked (0).PNG"}},
        {"- stands for the list on standard input",
         {"-o", "pics", "-"},
         {},
         0,
         {{"pics/Marked.PNG", "png", 1200, kPageHeight}},
         {"{url}\tpics/Marked.PNG\t1200 x 2000"},
         "",
         {},
         "",
         "",
         "#comment\n{url}\n"},
        {"--input - comes after the addresses given",
         {"-i", "-", "{url}"},
         {},
         0,
         {},
         {both, other},
         "",
         {},
         "",
         "",
         "{other}"},
        {"a list that cannot be read",
         {"--input", "missing.txt"},
         {},
         2,
         {},
         {},
         "--input missing.txt: No such file or directory",
         {"Vistrel"}},
        {"a list without an address",
         {"--input", "empty.txt"},
         {{"empty.txt", "# nothing yet\n\n"}},
         2,
         {},
         {},
         "--input empty.txt holds no ADDRESS",
         {"Vistrel"}},
        {"one named file for a list of two",
         {"-o", "one.png", "-"},
         {},
         2,
         {},
         {},
         "for 2, give a folder: --output DIR",
         {"one.png"},
         "",
         "",
         "{url}\n{other}\n"},
    });
}

// The size a line gives is the file's, in its own pixels.
TEST_F(CaptureCommandTableGuiTest, ScaleDrawsDevicePixels) {
    // Scaling leaves the layout alone: the page is still 1200 wide and 2000 high, and the file has
    // 2400 x 4000 pixels. A typed size counts in page pixels as well, so 300x200 at scale 3 gives
    // 900 x 600. That is less than the whole document, so the blue mark at its end is not looked
    // for.
    RunRows({
        {"the whole document at twice the pixels",
         {"--scale", "2", "-o", "sharp.png", "{url}"},
         {},
         0,
         {{"sharp.png", "png", 2400, 2 * kPageHeight, 2}},
         {"{url}\tsharp.png\t2400 x 4000"},
         "",
         {}},
        {"a typed size at three times",
         {"--scale", "3", "-s", "300x200", "-o", "view.bmp", "{url}"},
         {},
         0,
         {{"view.bmp", "bmp", 900, 600, 3}},
         {"{url}\tview.bmp\t900 x 600"},
         "",
         {}},
        {"a scale out of range",
         {"--scale", "5", "{url}"},
         {},
         2,
         {},
         {},
         "--scale is a whole number from 1 to 4, not \"5\"",
         {"Vistrel"}},
    });
}

// A page that puts its mark in 2.5 s after its load.
TEST_F(CaptureCommandTableGuiTest, WaitingForThePage) {
    std::string late = MarkedPage("Late");
    // Takes the red mark out of the page. The blue one stays and keeps the document 2000 high, so
    // the size is the same before and after the mark arrives.
    late.replace(late.find("<div style=\"top:0;background:#f00\"></div>"),
                 std::string("<div style=\"top:0;background:#f00\"></div>").size(), "");
    // The 7 is the length of "</body>", which the new text ends with again. The script sets only
    // top and background, because the page's rule for div already gives the new element its
    // position, width and height.
    late.replace(late.find("</body>"), 7,
                 "<script>setTimeout(() => { const mark = document.createElement('div'); "
                 "mark.id = 'late'; mark.style.cssText = 'top:0;background:#f00'; "
                 "document.body.appendChild(mark); }, 2500);</script></body>");
    server.Serve("/late.html", late);
    // Shared by the rows that succeed: waiting changes the colour of the mark but neither the size
    // nor the name.
    const std::string line = "{base}/late.html\tlate.png\t1200 x 2000";
    // The first row relies on the picture being taken before the 2.5 s are over and expects white
    // where the mark will be; --delay 3500 goes past them. The failing waits are cut to 0.5 s, and
    // their messages differ: "#never" matches nothing, whereas "title" matches an element in the
    // head, which has no box to be laid out. A selector that cannot be parsed has a message of its
    // own. None of these failures may leave late.png behind.
    RunRows({
        {"drawn at once, without the mark",
         {"-o", "late.png", "{base}/late.html"},
         {},
         0,
         {{"late.png", "png", 1200, kPageHeight, 1, 0xFFFFFFu}},
         {line},
         "",
         {}},
        {"--wait-for the mark",
         {"--wait-for", "body > #late", "-o", "late.png", "{base}/late.html"},
         {},
         0,
         {{"late.png", "png", 1200, kPageHeight}},
         {line},
         "",
         {}},
        {"--delay past it",
         {"--delay", "3500", "-o", "late.png", "{base}/late.html"},
         {},
         0,
         {{"late.png", "png", 1200, kPageHeight}},
         {line},
         "",
         {}},
        {"an element that never comes",
         {"--wait-for", "#never", "--wait-for-timeout", "0.5", "-o", "late.png",
          "{base}/late.html"},
         {},
         1,
         {},
         {},
         "vistrel: {base}/late.html: --wait-for \"#never\": no element of the page matched it "
         "within 0.5 s.",
         {"late.png"}},
        {"one that is there without a box",
         {"--wait-for", "title", "--wait-for-timeout", "0.5", "-o", "late.png", "{base}/late.html"},
         {},
         1,
         {},
         {},
         "--wait-for \"title\": the element it matched was not laid out within 0.5 s.",
         {"late.png"}},
        {"not a selector",
         {"--wait-for", "a[", "-o", "late.png", "{base}/late.html"},
         {},
         1,
         {},
         {},
         "--wait-for \"a[\": not a CSS selector.",
         {"late.png"}},
    });
}

// A page with a banner 300 pixels high above its mark.
TEST_F(CaptureCommandTableGuiTest, CleaningThePageUp) {
    // The heights add up to 300 + 100 + 2000 = 2400, with the mark from 300 to 400. Each row's
    // expected height follows from this sum, so it shows whether the banner kept its place, left
    // or shrank. The banner's background is an inline !important, which a plain rule for it in a
    // style sheet could not override.
    server.Serve("/banner.html",
                 "<!doctype html><title>Banner</title><style>html,body{margin:0;background:#fff}"
                 "#banner{height:300px;background:#000}.mark{width:100px;height:100px;"
                 "background:#f00}</style><div id=\"banner\" class=\"ad\" "
                 "style=\"background:#000 !important\"></div><div class=\"mark\"></div>"
                 "<div style=\"height:2000px\"></div>");
    using Point = ExpectedPicture::Point;
    // Name, type and width are the same in these rows. The points replace the usual marks, so the
    // scale of 1 and the 0 for the top left are not used.
    const auto picture = [](int height, std::vector<Point> points) {
        return ExpectedPicture{"b.bmp", "bmp", 1200, height, 1, 0, std::move(points)};
    };
    // Still holds its placeholder; Fill completes it in the arguments and in the lines.
    const std::string address = "{base}/banner.html";
    // Hiding leaves the height at 2400 and the mark at 300, with white in the banner's place.
    // Removing gives 100 + 2000 = 2100 and moves the mark to the top; "nav" matches nothing on
    // this page, and the run still succeeds. With the two style sheets the banner is 200 high, so
    // the total is 2300 and the mark lies from 200 to 300: (50, 150) is still banner and (50, 250)
    // is the mark in its new blue. Both sheets have to take effect for that row to pass.
    RunRows({
        {"as it is",
         {"-o", "b.bmp", address},
         {},
         0,
         {picture(2400, {{50, 50, 0x000000u}, {50, 350, 0xFF0000u}})},
         {address + "\tb.bmp\t1200 x 2400"},
         "",
         {}},
        {"--hide keeps its place, against the page's !important",
         {"--hide", ".ad", "-o", "b.bmp", address},
         {},
         0,
         {picture(2400, {{50, 50, 0xFFFFFFu}, {50, 350, 0xFF0000u}})},
         {address + "\tb.bmp\t1200 x 2400"},
         "",
         {}},
        {"--remove takes it out, repeated",
         {"--remove", "#banner", "--remove", "nav", "-o", "b.bmp", address},
         {},
         0,
         {picture(2100, {{50, 50, 0xFF0000u}, {50, 150, 0xFFFFFFu}})},
         {address + "\tb.bmp\t1200 x 2100"},
         "",
         {}},
        {"--style adds the user's rules",
         {"--style", "narrow.css", "--style", "blue.css", "-o", "b.bmp", address},
         {{"narrow.css", "#banner { height: 200px !important }"},
          {"blue.css", ".mark { background: #00f !important }"}},
         0,
         {picture(2300, {{50, 150, 0x000000u}, {50, 250, 0x0000FFu}})},
         {address + "\tb.bmp\t1200 x 2300"},
         "",
         {}},
        {"a style sheet that cannot be read",
         {"--style", "missing.css", address},
         {},
         2,
         {},
         {},
         "--style missing.css: No such file or directory",
         {"Vistrel"}},
    });
}

// A page whose mark turns green when it is asked for a dark scheme.
TEST_F(CaptureCommandTableGuiTest, ColorScheme) {
    std::string page = MarkedPage("Scheme");
    // The first div is the red mark. Its colour is set inline, which would win over this rule
    // without !important. The 8 is the length of "</style>", put back at the end so that the sheet
    // stays closed.
    page.replace(page.find("</style>"), 8,
                 "@media (prefers-color-scheme: dark) { div:first-of-type { background: #0f0 "
                 "!important } }</style>");
    server.Serve("/scheme.html", page);
    const std::string line = "{base}/scheme.html\ts.png\t1200 x 2000";
    // The dark row expects green at the upper mark and the light one the red of the default.
    // "Light" with a capital is accepted, while another word is refused with status 2 before a
    // picture is made.
    RunRows({
        {"dark",
         {"--color-scheme", "dark", "-o", "s.png", "{base}/scheme.html"},
         {},
         0,
         {{"s.png", "png", 1200, kPageHeight, 1, 0x00FF00u}},
         {line},
         "",
         {}},
        {"light",
         {"--color-scheme", "Light", "-o", "s.png", "{base}/scheme.html"},
         {},
         0,
         {{"s.png", "png", 1200, kPageHeight}},
         {line},
         "",
         {}},
        {"neither",
         {"--color-scheme", "sepia", "-o", "s.png", "{base}/scheme.html"},
         {},
         2,
         {},
         {},
         "--color-scheme is light or dark, not \"sepia\"",
         {"s.png"}},
    });
}

// A page whose mark shows only when its own function reveal() is called.
TEST_F(CaptureCommandTableGuiTest, UserScripts) {
    // The mark takes no room while it is not displayed, so the page is 1900 high without it and
    // 1900 + 100 = 2000 once reveal() has run. Size and colour together tell whether a script took
    // effect. When reveal() is called without a colour the mark keeps its red.
    server.Serve("/script.html",
                 "<!doctype html><title>Script</title><style>html,body{margin:0;background:#fff}"
                 "#mark{display:none;width:100px;height:100px;background:#f00}</style>"
                 "<div id=\"mark\"></div><div style=\"height:1900px\"></div><script>"
                 "function reveal(colour) { const mark = document.getElementById('mark'); "
                 "mark.style.display = 'block'; if (colour) mark.style.background = colour; }"
                 "</script>");
    using Point = ExpectedPicture::Point;
    // One point, the middle of the mark, is enough here; white means that it was not shown.
    const auto picture = [](int height, std::uint32_t mark) {
        return ExpectedPicture{"s.png", "png", 1200, height, 1, 0, {Point{50, 50, mark}}};
    };
    const std::string address = "{base}/script.html";
    // Adds 3000 to the page's 1900. A picture 4900 high is possible only if the script ran before
    // the height was measured.
    const std::string longer =
        "const more = document.createElement('div');\nmore.style.height = '3000px';\n"
        "document.body.append(more);\n";
    RunRows({
        {"without one, no mark",
         {"-o", "s.png", address},
         {},
         0,
         {picture(1900, 0xFFFFFFu)},
         {address + "\ts.png\t1200 x 1900"},
         "",
         {}},
        {"in the page's own world, in their order, one ending on an element",
         {"--script", "colour.js", "--script", "reveal.js", "-o", "s.png", address},
         {{"colour.js", "window.colour = '#0f0';"},
          {"reveal.js", "reveal(window.colour);\ndocument.body"}},
         0,
         {picture(2000, 0x00FF00u)},
         {address + "\ts.png\t1200 x 2000"},
         "",
         {}},
        {"before the page's size is read",
         {"--script", "longer.js", "-o", "s.png", address},
         {{"longer.js", longer}},
         0,
         {picture(4900, 0xFFFFFFu)},
         {address + "\ts.png\t1200 x 4900"},
         "",
         {}},
        {"one that throws names its file and line",
         {"--script", "reveal.js", "--script", "throws.js", "-o", "s.png", address},
         {{"reveal.js", "reveal();"},
          {"throws.js",
           "// Fails below.\nfunction fail() {\n  throw new Error('boom');\n}\nfail();\n"}},
         1,
         {},
         {},
         "vistrel: {base}/script.html: --script throws.js line 3: Error: boom",
         {"s.png"}},
        {"one that is not JavaScript",
         {"--script", "broken.js", "-o", "s.png", address},
         {{"broken.js", "\nlet = = 3;\n"}},
         1,
         {},
         {},
         "--script broken.js line 2: SyntaxError",
         {"s.png"}},
        {"one that cannot be read",
         {"--script", "missing.js", "-o", "s.png", address},
         {},
         2,
         {},
         {},
         "vistrel: --script missing.js: No such file or directory",
         {"s.png"}},
    });
}

// A page with an element taller than the view, below a strip, and one that scrolls inside
// itself: its content is green but for its last 100 pixels, which are blue.
TEST_F(CaptureCommandTableGuiTest, OneElement) {
    // From the top: a strip to 100, #tall with its 10 pixel border and 3000 of height to 3110,
    // then #inner to 3410. Across, #tall covers 50 to 250 and #inner 30 to 330. #inner shows 300
    // of its 1900 + 100 = 2000 pixels of content. The sizes and places in the rows are worked out
    // from these numbers.
    server.Serve("/element.html",
                 "<!doctype html><title>Element</title><style>html,body{margin:0;background:#fff}"
                 "</style><div style=\"height:100px\"></div>"
                 "<div id=\"tall\" style=\"margin-left:50px;width:200px;height:3000px;"
                 "background:#f00;border-top:10px solid #00f\"></div>"
                 "<div id=\"inner\" style=\"margin-left:30px;width:300px;height:300px;"
                 "overflow:auto;background:#fff\"><div style=\"height:1900px;background:#0f0\">"
                 "</div><div style=\"height:100px;background:#00f\"></div></div>"
                 "<div style=\"height:1500px\"></div><span id=\"empty\"></span>");
    using Point = ExpectedPicture::Point;
    // Scale is only passed along: with points given, the places are read as pixels of the file, so
    // the row at scale 2 writes them doubled.
    const auto picture = [](const char* path, int width, int height, int scale,
                            std::vector<Point> points) {
        return ExpectedPicture{path, "png", width, height, scale, 0, std::move(points)};
    };
    const std::string address = "{base}/element.html";
    // With padding 5 the picture starts at page (45, 95), so (10, 14) is page row 109, still the
    // border, and (10, 16) is row 111, already red. For #inner, green at x 299 shows that no
    // scroll bar was drawn, and blue from row 1900 on that the content is there to its end.
    // Padding 80 would begin at 50 - 80 = -30; it is cut at 0, which leaves 250 + 80 = 330 across,
    // while downwards it runs from 20 to 3190, or 3170.
    RunRows({
        {"an element taller than the view, whole, with its padding of the page",
         {"--selector", "#tall", "--padding", "5", "-o", "e.png", address},
         {},
         0,
         {picture("e.png", 210, 3020, 1,
                  {{2, 2, 0xFFFFFFu},
                   {10, 6, 0x0000FFu},
                   {10, 14, 0x0000FFu},
                   {10, 16, 0xFF0000u},
                   {204, 3014, 0xFF0000u},
                   {206, 1000, 0xFFFFFFu},
                   // The padding below it is the page there: the top of the next element.
                   {100, 3016, 0x00FF00u}})},
         {address + "	e.png	210 x 3020"},
         "",
         {}},
        {"one that scrolls inside itself, grown to its content",
         {"--selector", "#inner", "-o", "e.png", address},
         {},
         0,
         {picture("e.png", 300, 2000, 1,
                  {{0, 0, 0x00FF00u},
                   {299, 1000, 0x00FF00u},
                   {150, 1899, 0x00FF00u},
                   {150, 1901, 0x0000FFu},
                   {299, 1999, 0x0000FFu}})},
         {address + "	e.png	300 x 2000"},
         "",
         {}},
        {"at twice the pixels",
         {"--selector", "#inner", "--scale", "2", "-o", "e.png", address},
         {},
         0,
         {picture("e.png", 600, 4000, 2,
                  {{1, 1, 0x00FF00u},
                   {598, 3798, 0x00FF00u},
                   {300, 3802, 0x0000FFu},
                   {599, 3999, 0x0000FFu}})},
         {address + "	e.png	600 x 4000"},
         "",
         {}},
        {"padding beyond the document's edge is cut at it",
         {"--selector", "#tall", "--padding", "80", "-o", "e.png", address},
         {},
         0,
         {picture("e.png", 330, 3170, 1, {{0, 0, 0xFFFFFFu}, {129, 200, 0xFF0000u}})},
         {address + "	e.png	330 x 3170"},
         "",
         {}},
        {"no element matches",
         {"--selector", "#nope", "-o", "e.png", address},
         {},
         1,
         {},
         {},
         "vistrel: {base}/element.html: --selector \"#nope\": no element of the page matched it.",
         {"e.png"}},
        {"the element has no size",
         {"--selector", "#empty", "-o", "e.png", address},
         {},
         1,
         {},
         {},
         "--selector \"#empty\": the element it matched has no size.",
         {"e.png"}},
        {"not a selector",
         {"--selector", "a[", "-o", "e.png", address},
         {},
         1,
         {},
         {},
         "--selector \"a[\": not a CSS selector.",
         {"e.png"}},
        {"--selector with --size",
         {"--selector", "#tall", "-s", "800x600", "-o", "e.png", address},
         {},
         2,
         {},
         {},
         "--selector takes the element's own size; leave --size out.",
         {"e.png"}},
    });
}

// A page behind a wall: its mark is black unless the request brings what the page wants, each
// in a colour of its own. The cookie's green comes from a style sheet that gives it only to a
// request with the cookie: the cookies reach the page's resources too.
TEST_F(CaptureCommandTableGuiTest, PagesBehindALoginOrAConsentWall) {
    // Makes a page that differs in its mark's colour. The first "#f00" in the text is that of the
    // upper mark, and 4 is its length; the extra markup goes in at the end of the head.
    const auto page = [](const std::string& colour, const std::string& extra = "") {
        std::string body = MarkedPage("Gate");
        body.replace(body.find("#f00"), 4, colour);
        body.replace(body.find("</head>"), 7, extra + "</head>");
        return body;
    };
    using Variant = HttpServer::Response::Variant;
    HttpServer::Response gate;
    gate.body = page("#000");
    // Each entry ties a request header and its value to a page in another colour, so the colour
    // drawn tells what the request carried. The page for consent=yes is red by itself and turns
    // green only through its style sheet: red in that row would mean that the cookie came with the
    // page but not with the sheet.
    gate.variants = {
        // A cookie of another site's that must not come.
        {"cookie", "other=1", page("#0ff")},
        {"x-token", "s3cret, again", page("#f00")},
        {"cookie", "consent=yes", page("#f00", "<link rel=stylesheet href=\"/consent.css\">")},
        {"cookie", "session=abc", page("#f0f")},
        {"user-agent", "Tester/9", page("#ff0")},
    };
    server.Serve("/gate.html", gate);
    HttpServer::Response consent;
    consent.content_type = "text/css";
    // The rule needs !important because the mark's colour is set inline.
    consent.variants = {
        Variant{"cookie", "consent=yes", "div:first-of-type { background: #0f0 !important }"}};
    server.Serve("/consent.css", consent);
    const std::string address = "{base}/gate.html";
    const std::string line = address + "	g.png	1200 x 2000";
    const auto picture = [](std::uint32_t top_left) {
        return ExpectedPicture{"g.png", "png", 1200, kPageHeight, 1, top_left};
    };
    // The first cookie belongs to another domain and must not reach this server. The second line
    // starts with "#" but is a cookie all the same: "#HttpOnly_" is a prefix to its domain, and a
    // reader that skipped it as a comment would get the black page.
    const std::string jar =
        "# Netscape HTTP Cookie File\n\n"
        "example.com\tTRUE\t/\tFALSE\t0\tother\t1\n"
        "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t2145916800\tsession\tabc\n";
    RunRows({
        {"without them, the wall",
         {"-o", "g.png", address},
         {},
         0,
         {picture(0x000000u)},
         {line},
         "",
         {}},
        {"--header, given twice, one field",
         {"--header", "X-Token: s3cret", "--header", "x-token:again", "-o", "g.png", address},
         {},
         0,
         {picture(0xFF0000u)},
         {line},
         "",
         {}},
        {"--cookie for the address's host, sent for the page's style sheet too",
         {"--cookie", "consent=yes", "-o", "g.png", address},
         {},
         0,
         {picture(0x00FF00u)},
         {line},
         "",
         {}},
        {"--cookies from a cookies.txt, each for its own domain",
         {"--cookies", "jar.txt", "-o", "g.png", address},
         {{"jar.txt", jar}},
         0,
         {picture(0xFF00FFu)},
         {line},
         "",
         {}},
        {"--user-agent",
         {"--user-agent", "Tester/9", "-o", "g.png", address},
         {},
         0,
         {picture(0xFFFF00u)},
         {line},
         "",
         {}},
        {"a cookies.txt line that is no cookie",
         {"--cookies", "bad.txt", "-o", "g.png", address},
         {{"bad.txt", "# cookies\n127.0.0.1 FALSE / FALSE 0 session abc\n"}},
         2,
         {},
         {},
         "vistrel: --cookies bad.txt line 2: 1 field where a cookie has 7 separated by tabs",
         {"g.png"}},
        {"a cookies.txt that cannot be read",
         {"--cookies", "missing.txt", "-o", "g.png", address},
         {},
         2,
         {},
         {},
         "vistrel: --cookies missing.txt: No such file or directory",
         {"g.png"}},
        {"a header without its colon",
         {"--header", "X-Token s3cret", "-o", "g.png", address},
         {},
         2,
         {},
         {},
         "vistrel: --header is 'Name: value'",
         {"g.png"}},
    });
    // What the server was sent for the page: the fields as given, the cookies as the engine
    // sends them, the user agent in place of the engine's.
    bool token_seen = false;
    bool agent_seen = false;
    // Goes through the requests of all the rows above, so a header is checked only where it is
    // present; the first row, for one, sends no token. The names are looked up in lower case.
    for (const auto& headers : server.RequestHeaders("/gate.html")) {
        if (headers.count("x-token") != 0) {
            EXPECT_EQ(headers.at("x-token"), "s3cret, again");
            token_seen = true;
        }
        if (headers.count("cookie") != 0) {
            // The whole value is compared, so another site's cookie sent along with the right one
            // would fail here even if the page had come out in the expected colour.
            EXPECT_TRUE(headers.at("cookie") == "consent=yes" ||
                        headers.at("cookie") == "session=abc")
                << headers.at("cookie");
        }
        // Other rows send the engine's own user agent, so a different value is no failure; it is
        // enough that the given one was seen.
        if (headers.count("user-agent") != 0 && headers.at("user-agent") == "Tester/9") {
            agent_seen = true;
        }
    }
    // Without these two the loop would also pass if no request had carried the headers.
    EXPECT_TRUE(token_seen);
    EXPECT_TRUE(agent_seen);
}

TEST_F(CaptureCommandTableGuiTest, MessagesForACommandLine) {
    // A title with a tab and a terminal's escape sequence in it.
    server.Serve("/control.html", MarkedPage("Red\x1b[2Jpage"));
    // More than the engine draws at once at 1200 pixels; whole at 1073.
    server.Serve("/tall.html",
                 "<!doctype html><title>Tall</title><body style=\"margin:0\">"
                 "<div style=\"height:500000px\"></div></body>");
    // A lazy image far down that never comes: the page loads, the image stays missing.
    testing::HttpServer::Response stalled;
    // The server is told to stall this answer, so the image is still pending whenever the picture
    // is drawn.
    stalled.content_type = "image/png";
    stalled.stall = true;
    server.Serve("/never.png", stalled);
    // The height is 100 + 2800 + 50 = 2950. The image's width and height attributes keep its room
    // although it never arrives, and display:block keeps it out of a line of text, which could add
    // space below it and change the sum.
    server.Serve(
        "/lazy.html",
        "<!doctype html><title>Lazy</title><body style=\"margin:0\">"
        "<div style=\"width:100px;height:100px;background:#f00\"></div>"
        "<div style=\"height:2800px\"></div>"
        "<img loading=lazy style=\"display:block\" src=\"/never.png\" width=50 height=50></body>");
    // The control character stays in the file's real name and is written as \x1b only in the
    // printed line. One failing address does not stop the other: its picture is made and the
    // status is still 1. The tall page is run twice because a row can look for only one part of
    // standard error. Its height does not depend on the width, so 1200 gives 600,000,000 pixels
    // and 1073 gives 536,500,000. Writes to /dev/full fail for want of space, so the picture is
    // there but its line is lost, and that alone makes the status 1.
    RunRows({
        {"a title's control characters are escaped in the printed path",
         {"-o", "pics", "{base}/control.html"},
         {},
         0,
         {{"pics/Red\x1b[2Jpage.PNG", "png", 1200, kPageHeight}},
         {"{base}/control.html\tpics/Red\\x1b[2Jpage.PNG\t1200 x 2000"},
         "",
         {}},
        {"a failure line names the address and the reason",
         {"{url}", "http://127.0.0.1:1/"},
         {},
         1,
         {{"Vistrel/Marked.PNG", "png", 1200, kPageHeight}},
         {"{url}\t{home}/Vistrel/Marked.PNG\t1200 x 2000"},
         "vistrel: http://127.0.0.1:1/: The page could not be loaded. ",
         {},
         "Failure !!!"},
        {"a javascript: address is refused",
         {"javascript:alert(1)"},
         {},
         1,
         {},
         {},
         "vistrel: javascript:alert(1): A javascript: address runs a script in the page shown",
         {}},
        {"a page too long to draw says the width at which it is whole",
         {"{base}/tall.html"},
         {},
         1,
         {},
         {},
         "vistrel: {base}/tall.html: The picture of 1200 x 500000 pixels is too large to draw",
         {"Vistrel/Tall.PNG"}},
        {"the width is measured",
         {"{base}/tall.html"},
         {},
         1,
         {},
         {},
         "At --width 1073 it is drawn whole.",
         {},
         "Custom Img Size"},
        {"what a picture lacks is told",
         {"--wait-deferred", "0.5", "{base}/lazy.html"},
         {},
         0,
         {},
         {"{base}/lazy.html\t{home}/Vistrel/Lazy.PNG\t1200 x 2950"},
         "vistrel: {base}/lazy.html: Still missing when it was drawn: 1 image.",
         {}},
        {"--quiet keeps it to itself",
         {"--quiet", "--wait-deferred", "0.5", "{base}/lazy.html"},
         {},
         0,
         {},
         {"{base}/lazy.html\t{home}/Vistrel/Lazy.PNG\t1200 x 2950"},
         "",
         {},
         "Still missing"},
        {"a result line that cannot be written fails the batch",
         {"{url}"},
         {},
         1,
         {{"Vistrel/Marked.PNG", "png", 1200, kPageHeight}},
         {},
         "vistrel: the result lines could not all be written to standard output",
         {},
         "",
         "/dev/full"},
    });
}

}  // namespace
}  // namespace vistrel
