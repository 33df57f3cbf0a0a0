// `vistrel --capture` as a script runs it: the real program in a home folder of its own, pages
// from a server on 127.0.0.1, every picture decoded again and checked at its markers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/http_server.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::DecodePicture;
using testing::HttpServer;
using testing::ProgramRun;
using testing::RunVistrel;
using testing::TempDir;

// A page of 1200 x `height` pixels on white with four marks: `colour` at the top left, green at
// the right in the middle, blue at the bottom left, and black at the bottom right.
std::string MarkerPage(const std::string& title, const std::string& colour, int height) {
    // The marks are positioned absolutely, so they add nothing to the page's flow: the plain 1200
    // px wide block gives the document its size. The lowest marks start at `height` - 100 and the
    // right ones at 1100, so with 100 px sides they end exactly at the page's edges and do not
    // enlarge it.
    const std::string mark = "position:absolute;width:100px;height:100px;";
    // For a height of 3000 the green mark spans y 1450 to 1550, centred on 1500, and the blue and
    // black ones span 2900 to 3000. The title matters as much as the marks, because the picture's
    // file name is made from it.
    return "<!doctype html><html><head><title>" + title +
           "</title><style>html,body{margin:0;background:#fff}</style></head><body>"
           "<div style=\"width:1200px;height:" +
           std::to_string(height) + "px\"></div><div style=\"" + mark +
           "left:0;top:0;background:" + colour + "\"></div><div style=\"" + mark +
           "left:1100px;top:" + std::to_string(height / 2 - 50) +
           "px;background:#00ff00\"></div><div style=\"" + mark +
           "left:0;top:" + std::to_string(height - 100) +
           "px;background:#0000ff\"></div><div style=\"" + mark +
           "left:1100px;top:" + std::to_string(height - 100) +
           "px;background:#000000\"></div></body></html>";
}

// Packs the first three bytes of a pixel with red highest, so 255, 0, 255 becomes 0xFF00FF and can
// be compared with the CSS colour #ff00ff. The comparisons are exact, with no tolerance, which
// suits PNG and BMP but would not suit a lossy JPEG.
std::uint32_t Rgb(const testing::DecodedPicture& picture, int x, int y) {
    const std::uint8_t* pixel = picture.Pixel(x, y);
    return (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
}

// The picture at `path` is a MarkerPage of `colour` at 1200 x `height`.
void ExpectMarkerPicture(const std::string& path, std::uint32_t colour, int height) {
    // Several tests call this more than once, so the path is added to the failure messages to tell
    // the pictures apart.
    SCOPED_TRACE(path);
    std::string error;
    const auto picture = DecodePicture(path, &error);
    // A fatal check here leaves this function but not the test that called it. The picture and its
    // size are checked first so that the pixel reads below stay inside the picture.
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->width, 1200);
    ASSERT_EQ(picture->height, height);
    // The points are the centres of the marks, 50 px in from the edges. At a height of 3000 they
    // are (50, 50), (1150, 1500), (50, 2950) and (1150, 2950), so a picture that is shifted,
    // scaled or cut by more than half a mark fails.
    EXPECT_EQ(Rgb(*picture, 50, 50), colour);
    EXPECT_EQ(Rgb(*picture, 1150, height / 2), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 50, height - 50), 0x0000FFu);
    EXPECT_EQ(Rgb(*picture, 1150, height - 50), 0x000000u);
    // A point in the free columns between the marks, which lie left of x 100 and right of x 1100.
    // At a height of 3000 it is (600, 750), and it shows that the background was painted white.
    EXPECT_EQ(Rgb(*picture, 600, height / 4), 0xFFFFFFu);
    // The marks end where the page says.
    EXPECT_EQ(Rgb(*picture, 150, 50), 0xFFFFFFu);
    // This is 50 px above the blue mark: at a height of 2000 the point is at y 1850 and the mark
    // begins at 1900.
    EXPECT_EQ(Rgb(*picture, 50, height - 150), 0xFFFFFFu);
}

// Splits at tabs and keeps empty fields, so n tabs give n + 1 fields and an empty line gives one
// empty field. Callers can therefore take the first field of a line without checking for an empty
// result.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The search runs in the condition and `start` moves past the tab after the body. For
    // "a<TAB>bc" the first round finds the tab at 1, stores "a" and sets `start` to 2; the second
    // finds none and ends the loop.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    // The last field has no tab behind it, so the loop leaves it out. When the line ends in a tab,
    // `start` equals the length, for which substr gives an empty string and does not throw.
    fields.push_back(line.substr(start));
    return fields;
}

// The "address<TAB>path<TAB>width x height" lines, by address.
std::map<std::string, std::vector<std::string>> PicturesByAddress(const ProgramRun& run) {
    // Keyed by address so that a test need not rely on the order of the lines. An address printed
    // twice keeps its last line, so a test that passes one address twice has to read the lines
    // itself.
    std::map<std::string, std::vector<std::string>> pictures;
    for (const std::string& line : run.OutLines()) {
        const auto fields = Fields(line);
        EXPECT_EQ(fields.size(), 3u) << line;
        // A malformed line is recorded as a failure and left out, so callers may index fields 0 to
        // 2 of any entry. The check is not a fatal one, because those cannot be used in a function
        // that returns a value.
        if (fields.size() == 3) pictures[fields[0]] = fields;
    }
    return pictures;
}

// GoogleTest builds a new fixture for each test, so no test sees the pictures, the user folder or
// the served pages of another.
class CaptureCommandGuiTest : public ::testing::Test {
protected:
    // Points HOME at the temporary folder, which keeps the program's user folder inside it. Tests
    // that need another environment or a working folder call RunVistrel themselves.
    ProgramRun Run(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        return RunVistrel(arguments, {{"HOME", home.Path().string()}}, limit);
    }
    // Gives the path and does not create the folder: a test that wants files there before the
    // program starts has to create it first.
    std::string UserFolder() const { return home.Path().string() + "/Vistrel"; }

    TempDir home;
    HttpServer server;
};

TEST_F(CaptureCommandGuiTest, HelpVersionAndUsageErrorsEndWithoutDisplayOrWindow) {
    // An empty optional stands for a variable the program is to run without, which is different
    // from one set to an empty string. Both display variables are taken away, so neither X11 nor
    // Wayland can be reached through them.
    const std::map<std::string, std::optional<std::string>> no_display = {
        {"HOME", home.Path().string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt}};

    const ProgramRun help = RunVistrel({"--help"}, no_display, std::chrono::seconds(30));
    EXPECT_TRUE(help.exited);
    EXPECT_EQ(help.exit_status, 0);
    // The options are looked up together with the names of their values, so help that lists --size
    // but not its WxH form fails as well.
    for (const char* option :
         {"--capture", "--output=DIR", "--type=TYPE", "--quality=N", "--size=WxH", "--width=W",
          "--keep-scroll-bar", "--jobs=N", "--wait-deferred=SECONDS", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }

    const ProgramRun version = RunVistrel({"--version"}, no_display, std::chrono::seconds(30));
    EXPECT_EQ(version.exit_status, 0);
    // VISTREL_VERSION is a string literal joined with its neighbours at compile time. The whole
    // output is compared, so one extra line would fail.
    EXPECT_EQ(version.out, "vistrel " VISTREL_VERSION "\n");

    struct Usage {
        std::vector<std::string> arguments;
        const char* message;
    };
    // One case for each kind of mistake: an unknown option, an option at the end with no value
    // left for it, a value outside the permitted ones, --capture without an address, and an
    // address without --capture.
    const Usage usages[] = {
        {{"--bogus"}, "Unknown option --bogus"},
        {{"--capture", "--jobs"}, "Missing argument for --jobs"},
        {{"--capture", "--type", "gif", "example.org"}, "--type is bmp, jpeg or png"},
        {{"--capture"}, "at least one ADDRESS"},
        {{"example.org"}, "with --capture"},
    };
    for (const Usage& usage : usages) {
        const ProgramRun run = RunVistrel(usage.arguments, no_display, std::chrono::seconds(30));
        SCOPED_TRACE(usage.message);
        // Status 2 means the command line was wrong, while the tests below expect 1 when a proper
        // command could not do all its work. The message belongs on the error output, so a script
        // reading results from the standard output gets nothing.
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.err.find(usage.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Nothing was made: no window started, no user folder.
    EXPECT_FALSE(fs::exists(UserFolder()));
}

// The engine draws only on a display: without one the batch says so and writes nothing.
TEST_F(CaptureCommandGuiTest, WithoutADisplayTheBatchSaysSoAndEnds) {
    // The page is really served, so the display is what the batch lacks, not the page.
    server.Serve("/one.html", MarkerPage("One page", "#ff0000", 3000));
    const ProgramRun run = RunVistrel({"--capture", server.Url("/one.html")},
                                      {{"HOME", home.Path().string()},
                                       {"DISPLAY", std::nullopt},
                                       {"WAYLAND_DISPLAY", std::nullopt}},
                                      std::chrono::seconds(30));
    ASSERT_TRUE(run.exited) << run.err;
    // The command line is valid, so this is status 1 and not the 2 of a usage error.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("Cannot open the display"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(fs::exists(UserFolder() + "/One page.PNG"));
}

TEST_F(CaptureCommandGuiTest, OnePageGoesIntoTheUserFolderNamedAfterItsTitle) {
    server.Serve("/one.html", MarkerPage("One page", "#ff0000", 3000));
    const std::string address = server.Url("/one.html");
    const ProgramRun run = Run({"--capture", address});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string path = UserFolder() + "/One page.PNG";
    // The whole output is compared: the address as it was given, the path and the size, with tabs
    // between them. Without --type the picture is a PNG, and the user folder, which the test did
    // not create, has to be made by the program.
    ASSERT_EQ(run.OutLines(), std::vector<std::string>{address + "\t" + path + "\t1200 x 3000"});
    ExpectMarkerPicture(path, 0xFF0000u, 3000);
}

// The batch browses in a session of its own kept in memory: a file page and server pages, one
// of them twice, come out right, and no cache or site storage is left in the home folder.
TEST_F(CaptureCommandGuiTest, BatchSessionLeavesNoBrowsingDataBehind) {
    server.Serve("/kept.html", MarkerPage("Kept", "#ff0000", 2000));
    const fs::path file = home.Path() / "local.html";
    // The file differs from the served page in both colour and height, so pictures assigned to the
    // wrong address would be noticed.
    testing::WriteFileBytes(file, MarkerPage("Local", "#ff00ff", 2500));
    const std::string address = server.Url("/kept.html");
    const ProgramRun run = Run({"--capture", address, file.string(), address});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    ASSERT_EQ(run.OutLines().size(), 3u) << run.out;
    // Collects the paths to show that the address given twice produced two files and that the
    // second did not overwrite the first. PicturesByAddress would merge those two lines into one.
    std::set<std::string> paths;
    for (const std::string& line : run.OutLines()) {
        const auto fields = Fields(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        paths.insert(fields[1]);
        if (fields[0] == address) {
            ExpectMarkerPicture(fields[1], 0xFF0000u, 2000);
        } else {
            // A file is reported by the path that was typed, not as a file: address.
            EXPECT_EQ(fields[0], file.string());
            ExpectMarkerPicture(fields[1], 0xFF00FFu, 2500);
        }
    }
    EXPECT_EQ(paths.size(), 3u);
    // These are the places under HOME where the XDG defaults put an application's cache and data.
    EXPECT_FALSE(fs::exists(home.Path() / ".cache" / "vistrel"));
    EXPECT_FALSE(fs::exists(home.Path() / ".local" / "share" / "vistrel"));
}

TEST_F(CaptureCommandGuiTest, AFileNamedByARelativePathIsThatFile) {
    fs::create_directory(home.Path() / "pages");
    testing::WriteFileBytes(home.Path() / "pages" / "local.html",
                            MarkerPage("Local file", "#ff00ff", 2500));
    // RunVistrel is called directly because its last argument, the folder to start in, is what
    // "pages/local.html" is resolved against. The output below must still show the relative path
    // as typed.
    const ProgramRun run =
        RunVistrel({"--capture", "pages/local.html"}, {{"HOME", home.Path().string()}},
                   std::chrono::seconds(120), home.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string path = UserFolder() + "/Local file.PNG";
    EXPECT_EQ(run.OutLines(),
              std::vector<std::string>{"pages/local.html\t" + path + "\t1200 x 2500"});
    ExpectMarkerPicture(path, 0xFF00FFu, 2500);
}

TEST_F(CaptureCommandGuiTest, TypedSizeDrawsTheViewAtThatSize) {
    server.Serve("/one.html", MarkerPage("Sized", "#ff0000", 3000));
    const std::string folder = (home.Path() / "pictures").string();
    fs::create_directory(folder);
    const ProgramRun run = Run({"--capture", "--size", "800x600", "--type", "bmp", "--output",
                                folder, server.HostAndPort("/one.html")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto picture = DecodePicture(folder + "/Sized.BMP");
    ASSERT_TRUE(picture);
    // Looks at the format found when decoding, so a PNG merely named .BMP would fail.
    EXPECT_EQ(picture->format, "bmp");
    // The page is 1200 x 3000, but the picture has the size of the view and not of the whole page.
    // ExpectMarkerPicture insists on a width of 1200, so the points are checked here one by one.
    EXPECT_EQ(picture->width, 800);
    EXPECT_EQ(picture->height, 600);
    EXPECT_EQ(Rgb(*picture, 50, 50), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 400, 300), 0xFFFFFFu);
}

// The batch's views paint their frames without compositing: what a page draws in a 2D canvas,
// in WebGL and in layers of their own (a 3D transform, a filter) is in the picture all the same.
TEST_F(CaptureCommandGuiTest, CanvasWebGlAndOwnLayersAreInThePicture) {
    // The tall block makes the page 3000 px high, and the four drawings are 200 x 100 px at y 0,
    // 1400, 2000 and 2800. If the page gets no WebGL context, the script skips that drawing, the
    // canvas stays transparent and its point reads white instead of red.
    server.Serve(
        "/layers.html",
        "<!doctype html><html><head><title>Layers</title><style>"
        "html,body{margin:0;background:#fff}"
        "canvas,div.mark{position:absolute;left:0;width:200px;height:100px}</style></head><body>"
        "<div style=\"height:3000px\"></div>"
        "<canvas id=\"flat\" width=\"200\" height=\"100\" style=\"top:0\"></canvas>"
        "<canvas id=\"gl\" width=\"200\" height=\"100\" style=\"top:1400px\"></canvas>"
        "<div class=\"mark\" style=\"top:2000px;background:#00ff00;"
        "transform:translateZ(0) rotateY(0deg);will-change:transform\"></div>"
        "<div class=\"mark\" style=\"top:2800px;background:#ff00ff;filter:saturate(1)\"></div>"
        "<script>"
        "const flat = document.getElementById('flat').getContext('2d');"
        "flat.fillStyle = '#0000ff'; flat.fillRect(0, 0, 200, 100);"
        "const gl = document.getElementById('gl').getContext('webgl');"
        "if (gl) { gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }"
        "</script></body></html>");
    const ProgramRun run = Run({"--capture", server.Url("/layers.html")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::string error;
    const auto picture = DecodePicture(UserFolder() + "/Layers.PNG", &error);
    ASSERT_TRUE(picture) << error;
    // Checked before any pixel is read, as the lowest point below is at y 2850.
    ASSERT_EQ(picture->height, 3000);
    struct Mark {
        const char* what;
        int x, y;
        std::uint32_t colour;
    };
    // The first four points are the centres of the drawings, such as 1400 + 50 = 1450 for WebGL.
    // The last lies 100 px to the right of that canvas and must be white, so a red that spread
    // over the page does not pass.
    const Mark marks[] = {{"2D canvas", 100, 50, 0x0000FFu},
                          {"WebGL", 100, 1450, 0xFF0000u},
                          {"3D transform", 100, 2050, 0x00FF00u},
                          {"filter", 100, 2850, 0xFF00FFu},
                          {"beside the WebGL canvas", 300, 1450, 0xFFFFFFu}};
    for (const Mark& mark : marks) {
        EXPECT_EQ(Rgb(*picture, mark.x, mark.y), mark.colour) << mark.what;
    }
}

// Three pages in one call, one view after the other and three views at once.
class ThreePagesTest : public CaptureCommandGuiTest, public ::testing::WithParamInterface<int> {};

TEST_P(ThreePagesTest, EachPageGivesItsPicture) {
    const std::pair<const char*, std::uint32_t> pages[] = {
        {"#ff0000", 0xFF0000u}, {"#ff00ff", 0xFF00FFu}, {"#00ffff", 0x00FFFFu}};
    // The test's parameter is the number of views working at once.
    std::vector<std::string> arguments = {"--capture", "--jobs", std::to_string(GetParam())};
    std::map<std::string, std::uint32_t> colour_of;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/page" + std::to_string(i) + ".html";
        // The heights are 5000, 6000 and 7000 and the colours differ too, so a picture saved under
        // another page's name fails on its size before any colour is compared.
        server.Serve(path,
                     MarkerPage("Page " + std::to_string(i), pages[i].first, 5000 + i * 1000));
        arguments.push_back(server.Url(path));
        colour_of[server.Url(path)] = pages[i].second;
    }
    const ProgramRun run = Run(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto pictures = PicturesByAddress(run);
    ASSERT_EQ(pictures.size(), 3u) << run.out;
    for (int i = 0; i < 3; ++i) {
        const std::string address = server.Url("/page" + std::to_string(i) + ".html");
        // Uses find because operator[] would need a changeable map and would add an empty entry
        // for a missing address, whose fields 1 and 2 could not be read.
        const auto found = pictures.find(address);
        ASSERT_NE(found, pictures.end()) << address;
        EXPECT_EQ(found->second[1], UserFolder() + "/Page " + std::to_string(i) + ".PNG");
        EXPECT_EQ(found->second[2], "1200 x " + std::to_string(5000 + i * 1000));
        ExpectMarkerPicture(found->second[1], colour_of[address], 5000 + i * 1000);
    }
}

// Runs the test twice, with --jobs 1 and --jobs 3. A TEST_P without such a line has no parameters
// to run with.
INSTANTIATE_TEST_SUITE_P(Jobs, ThreePagesTest, ::testing::Values(1, 3));

TEST_F(CaptureCommandGuiTest, FailingAddressIsReportedAndTheOthersAreWritten) {
    server.Serve("/good1.html", MarkerPage("Good one", "#ff0000", 2000));
    server.Serve("/good2.html", MarkerPage("Good two", "#ff00ff", 2000));
    // A port nothing listens on: the one of a server that has just stopped.
    std::string refused;
    {
        // The address is taken while the server still lives and stored in a string outside the
        // block, since the closing brace destroys the server.
        HttpServer gone;
        refused = gone.Url("/nothing.html");
    }
    // A port browsers keep away from, for which the engine shows a blank page and reports no
    // failure of its own.
    const std::string restricted = "http://127.0.0.1:1/";
    // The two failing addresses stand between the good ones, so the second good picture shows that
    // the batch went on after both kinds of failure.
    const ProgramRun run = Run(
        {"--capture", server.Url("/good1.html"), refused, restricted, server.Url("/good2.html")});
    // One failed address is enough for status 1, even though the other pictures were written.
    EXPECT_EQ(run.exit_status, 1) << run.err;
    ASSERT_EQ(run.OutLines().size(), 2u) << run.out;
    ExpectMarkerPicture(UserFolder() + "/Good one.PNG", 0xFF0000u, 2000);
    ExpectMarkerPicture(UserFolder() + "/Good two.PNG", 0xFF00FFu, 2000);
    // The window's failure message, with the address in front.
    const auto errors = run.ErrLines();
    ASSERT_EQ(errors.size(), 2u) << run.err;
    // The strings are held by reference, which is fine because `refused` and `restricted` outlive
    // the array. The entries follow the order of the command line, and the error lines are
    // expected in that order.
    const std::pair<const std::string&, const char*> expected[] = {
        {refused, "Connection refused"}, {restricted, "some ports, 1 among them"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto fields = Fields(errors[i]);
        ASSERT_GE(fields.size(), 3u) << errors[i];
        EXPECT_EQ(fields[0], expected[i].first);
        EXPECT_EQ(fields[1], "Failure !!!");
        EXPECT_NE(errors[i].find(expected[i].second), std::string::npos) << errors[i];
    }
    // The whole folder is compared, so a blank or half-written picture left by a failing address
    // would show up.
    EXPECT_EQ(testing::FolderEntries(UserFolder()),
              (std::vector<std::string>{"Good one.PNG", "Good two.PNG"}));
}

TEST_F(CaptureCommandGuiTest, PageThatLoopsForeverDoesNotStopTheBatch) {
    server.Serve("/before.html", MarkerPage("Before", "#ff0000", 2000));
    // Loads, then never gives its thread back.
    server.Serve("/loop.html",
                 "<!doctype html><title>Loop</title><p>looping"
                 "<script>setTimeout(() => { for (;;) {} }, 0)</script>");
    server.Serve("/after.html", MarkerPage("After", "#ff00ff", 2000));
    // The limit is higher than the usual 120 s because the batch spends time waiting for the
    // looping page before it gives up on it.
    const ProgramRun run = Run({"--capture", server.Url("/before.html"), server.Url("/loop.html"),
                                server.Url("/after.html")},
                               std::chrono::seconds(200));
    ASSERT_TRUE(run.exited) << "the batch did not end: " << run.err;
    EXPECT_EQ(run.exit_status, 1) << run.err;
    ExpectMarkerPicture(UserFolder() + "/Before.PNG", 0xFF0000u, 2000);
    // The same view goes on with the next address in a fresh web process.
    ExpectMarkerPicture(UserFolder() + "/After.PNG", 0xFF00FFu, 2000);
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_EQ(Fields(run.ErrLines()[0])[0], server.Url("/loop.html"));
    // The page had loaded and had a title, so a file name was available, yet no picture may appear
    // under it.
    EXPECT_FALSE(fs::exists(UserFolder() + "/Loop.PNG"));
}

TEST_F(CaptureCommandGuiTest, PictureDrawnWithAnImageStillMissingIsWrittenAndSaysSo) {
    // The image's answer never completes, which keeps the page's load from finishing. The red
    // block does not depend on it and must still be drawn.
    testing::HttpServer::Response stalled;
    stalled.content_type = "image/png";
    stalled.stall = true;
    server.Serve("/never.png", stalled);
    server.Serve("/stalled.html",
                 "<!doctype html><title>Stalled</title><body style=\"margin:0\">"
                 "<div style=\"width:100px;height:100px;background:#ff0000\"></div>"
                 "<img src=\"/never.png\" width=50 height=50></body>");
    const ProgramRun run = Run({"--capture", "--wait-deferred", "1", server.Url("/stalled.html")},
                               std::chrono::seconds(150));
    ASSERT_TRUE(run.exited) << run.err;
    // A missing image is not a failure: the picture is written, the status stays 0 and the gap is
    // told on the error output.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const auto picture = DecodePicture(UserFolder() + "/Stalled.PNG");
    ASSERT_TRUE(picture);
    EXPECT_EQ(Rgb(*picture, 50, 50), 0xFF0000u);
    // The window's words; web fonts wait for the page's load, which never ends here.
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // it gives 0 on a match and npos otherwise. Whatever the line says after "1 image" is left
    // open.
    EXPECT_EQ(run.ErrLines()[0].rfind(
                  server.Url("/stalled.html") + "\tStill missing when it was drawn: 1 image", 0),
              0u)
        << run.err;
}

TEST_F(CaptureCommandGuiTest, PagesThatAskSomethingOrWantToPrintAreCapturedWithoutADialog) {
    // Each page colours its mark with what its question got back.
    const std::string mark =
        "<!doctype html><html><head><title>%s</title><style>html,body{margin:0;background:#fff}"
        "</style></head><body><div id=m style=\"width:100px;height:100px\"></div><script>"
        "document.getElementById('m').style.background = %s;</script></body></html>";
    const auto page = [&mark](const std::string& title, const std::string& colour_script) {
        // Works on a copy so that the template keeps both placeholders. The title goes in first,
        // after which the second search finds the one for the colour; a title containing "%s"
        // itself would upset this.
        std::string html = mark;
        html.replace(html.find("%s"), 2, title);
        html.replace(html.find("%s"), 2, colour_script);
        return html;
    };
    // The comma operator runs the call and yields the colour, so the mark turns red only once
    // alert() has returned.
    server.Serve("/alert.html", page("Alert", "(alert('Hello'), '#ff0000')"));
    // The colour tells the answer: green means that confirm() returned false, and black that it
    // returned true. The prompt page works alike, with blue for null, so both questions are
    // expected to come back as cancelled.
    server.Serve("/confirm.html", page("Confirm", "confirm('Sure?') ? '#000000' : '#00ff00'"));
    server.Serve("/prompt.html",
                 page("Prompt", "prompt('Name?') === null ? '#0000ff' : '#000000'"));
    server.Serve("/print.html", page("Print", "(print(), '#ff00ff')"));
    // Asks before it is left for the next address.
    server.Serve("/leave.html",
                 page("Leave",
                      "(addEventListener('beforeunload', (e) => { e.preventDefault(); "
                      "e.returnValue = 'stay'; }), '#00ffff')"));
    server.Serve("/next.html", MarkerPage("Next", "#ff0000", 2000));
    // The next page is not listed here because it is a full marker page and is checked by
    // ExpectMarkerPicture at the end.
    const std::map<std::string, std::uint32_t> expected = {{"Alert", 0xFF0000u},
                                                           {"Confirm", 0x00FF00u},
                                                           {"Prompt", 0x0000FFu},
                                                           {"Print", 0xFF00FFu},
                                                           {"Leave", 0x00FFFFu}};
    std::vector<std::string> arguments = {"--capture"};
    // The order matters: "leave" comes directly before "next", so the view has to get past its
    // beforeunload question to reach the last page.
    for (const char* name : {"alert", "confirm", "prompt", "print", "leave", "next"}) {
        arguments.push_back(server.Url("/" + std::string(name) + ".html"));
    }
    // Half the usual limit: a dialog left waiting for a user would hold the batch until it runs
    // out.
    const ProgramRun run = Run(arguments, std::chrono::seconds(60));
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    for (const auto& [title, colour] : expected) {
        SCOPED_TRACE(title);
        const auto picture = DecodePicture(UserFolder() + "/" + title + ".PNG");
        ASSERT_TRUE(picture);
        EXPECT_EQ(Rgb(*picture, 50, 50), colour);
    }
    ExpectMarkerPicture(UserFolder() + "/Next.PNG", 0xFF0000u, 2000);
}

TEST_F(CaptureCommandGuiTest, PagesOfOneTitleAreNumberedAcrossTheBatchAndNothingIsReplaced) {
    const std::string folder = UserFolder();
    fs::create_directory(folder);
    // Takes the plain name before the batch starts, so all three pages have to move on to numbered
    // names.
    testing::WriteFileBytes(folder + "/Same.PNG", "not a picture, and it stays");
    const std::pair<const char*, std::uint32_t> colours[] = {
        {"#ff0000", 0xFF0000u}, {"#ff00ff", 0xFF00FFu}, {"#00ffff", 0x00FFFFu}};
    // Three views at once save pages of the same title, so the numbering has to hold across the
    // views and not just within one.
    std::vector<std::string> arguments = {"--capture", "--jobs", "3"};
    std::map<std::string, std::uint32_t> colour_of;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/same" + std::to_string(i) + ".html";
        server.Serve(path, MarkerPage("Same", colours[i].first, 2000));
        arguments.push_back(server.Url(path));
        colour_of[server.Url(path)] = colours[i].second;
    }
    const ProgramRun run = Run(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Compares the contents, since the name alone would still be there if the file had been
    // overwritten.
    EXPECT_EQ(testing::ReadFileBytes(folder + "/Same.PNG"), "not a picture, and it stays");
    // The window's counter starts at 0 and goes on across the batch.
    EXPECT_EQ(
        testing::FolderEntries(folder),
        (std::vector<std::string>{"Same (0).PNG", "Same (1).PNG", "Same (2).PNG", "Same.PNG"}));
    const auto pictures = PicturesByAddress(run);
    ASSERT_EQ(pictures.size(), 3u) << run.out;
    std::set<std::string> paths;
    for (const auto& [address, fields] : pictures) {
        paths.insert(fields[1]);
        // Which page gets which number is not fixed when three views work at once, so the expected
        // colour is found by address and not by file name.
        ExpectMarkerPicture(fields[1], colour_of[address], 2000);
    }
    EXPECT_EQ(paths.size(), 3u);
}

}  // namespace
}  // namespace vistrel
