// `vistrel --capture` as a script runs it: the real program in a home folder of its own, pages
// from a server on 127.0.0.1, every picture decoded again and checked at its markers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/decoded_picture.h"
#include "support/first_screen_pages.h"
#include "support/gui/batch_pictures.h"
#include "support/gui/program_run.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/web_processes.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::DecodePicture;
using testing::ExpectMarkerPicture;
using testing::Fields;
using testing::HttpServer;
using testing::MarkerPage;
using testing::OurLines;
using testing::ProgramRun;
using testing::Rgb;
using testing::RunVistrel;
using testing::TempDir;

// The "address<TAB>path<TAB>width x height" lines, by address.
std::map<std::string, std::vector<std::string>> PicturesByAddress(const ProgramRun& run) {
    // An address given twice keeps only its last line here, so callers use different addresses. A
    // line without three fields fails the test and is left out, so fields 1 and 2 can be read from
    // whatever is found in the map.
    std::map<std::string, std::vector<std::string>> pictures;
    for (const std::string& line : run.OutLines()) {
        const auto fields = Fields(line);
        EXPECT_EQ(fields.size(), 3u) << line;
        if (fields.size() == 3) pictures[fields[0]] = fields;
    }
    return pictures;
}

// An address on a port nothing listens on: the one of a server that has just stopped.
std::string RefusedAddress() {
    // The address is built before `gone` is destroyed on return, so the caller gets the port of a
    // server that no longer answers.
    const HttpServer gone;
    return gone.Url("/nothing.html");
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own home folder
// and its own server. Pictures, numbered names and request counts of one test do not reach the
// next.
class CaptureCommandGuiTest : public ::testing::Test {
protected:
    // HOME is what moves the program's files into the test's folder. The limit covers the whole
    // run, so a test whose page has to use up one of the program's own time bounds passes a longer
    // one.
    ProgramRun Run(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        return RunVistrel(arguments, {{"HOME", home.Path().string()}}, limit);
    }
    // Where pictures go when no --output is given. The program makes this folder itself when it
    // needs it, which is why its absence shows that a run wrote nothing.
    std::string UserFolder() const { return home.Path().string() + "/Vistrel"; }

    TempDir home;
    HttpServer server;
};

TEST_F(CaptureCommandGuiTest, HelpVersionAndUsageErrorsEndWithoutDisplayOrWindow) {
    // With neither display variable set, a program that opened the display before it looked at
    // these options would fail here instead of answering.
    const std::map<std::string, std::optional<std::string>> no_display = {
        {"HOME", home.Path().string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt}};

    const ProgramRun help = RunVistrel({"--help"}, no_display, std::chrono::seconds(30));
    EXPECT_TRUE(help.exited);
    EXPECT_EQ(help.exit_status, 0);
    // The texts are looked up as the help prints them, short and long form together, so a change
    // to the help's wording needs the same change here. "60 s without work" is not an option but a
    // phrase the help has to contain.
    for (const char* option : {"--capture",
                               "-o, --output=DIR|FILE|-",
                               "-t, --type=TYPE",
                               "-q, --quality=N",
                               "-s, --size=WxH",
                               "-w, --width=W",
                               "--keep-scroll-bar",
                               "-j, --jobs=N",
                               "--scale=N",
                               "-i, --input=FILE",
                               "--wait-for=SELECTOR",
                               "--wait-for-timeout=SECONDS",
                               "--selector=SELECTOR",
                               "--padding=PX",
                               "--delay=MS",
                               "--color-scheme=light|dark",
                               "--hide=SELECTOR",
                               "--remove=SELECTOR",
                               "--style=FILE",
                               "--script=FILE",
                               "--header='NAME: VALUE'",
                               "--cookie=NAME=VALUE",
                               "--cookies=FILE",
                               "--user-agent=TEXT",
                               "--wait-deferred=SECONDS",
                               "--overwrite",
                               "--quiet",
                               "--window-session",
                               "--local",
                               "--service",
                               "60 s without work",
                               "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // Each option is in an example.
    const std::string examples = help.out.substr(help.out.find("Examples:"));
    // The space after a name keeps a longer option from passing for a shorter one: "--cookie " is
    // not found in "--cookies ", nor "--wait-for " in "--wait-for-timeout ". Options that take no
    // value have no such space, as they may end a line. Without the heading "Examples:" the substr
    // above throws, which fails the test as well.
    for (const char* option : {"-o ",
                               "-t ",
                               "-q ",
                               "-s ",
                               "-w ",
                               "-j ",
                               "--scale ",
                               "--input ",
                               "--wait-for ",
                               "--wait-for-timeout ",
                               "--selector ",
                               "--padding ",
                               "--delay ",
                               "--color-scheme ",
                               "--hide ",
                               "--remove ",
                               "--style ",
                               "--script ",
                               "--header ",
                               "--cookie ",
                               "--cookies ",
                               "--user-agent ",
                               "--wait-deferred ",
                               "--keep-scroll-bar",
                               "--overwrite",
                               "--quiet",
                               "--window-session",
                               "--local",
                               "--service"}) {
        EXPECT_NE(examples.find(option), std::string::npos) << option;
    }

    const ProgramRun version = RunVistrel({"--version"}, no_display, std::chrono::seconds(30));
    EXPECT_EQ(version.exit_status, 0);
    // The version is a string literal joined to its neighbours at compile time. The whole output
    // is compared, so one extra line on standard output fails the test.
    EXPECT_EQ(version.out, "vistrel " VISTREL_VERSION "\n");

    struct Usage {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each row breaks one rule of the command line: an unknown name, a value left out, a value not
    // allowed, no address, or options that do not go together. The message is a part of what is
    // printed, so the words around it may change.
    const Usage usages[] = {
        {{"--bogus"}, "Unknown option --bogus"},
        {{"--capture", "--jobs"}, "Missing argument for --jobs"},
        {{"--capture", "--type", "gif", "example.org"}, "--type is bmp, jpeg or png"},
        {{"--capture"}, "at least one ADDRESS"},
        {{"--local", "example.org"}, "--local goes with --capture"},
        {{"--service", "--capture", "example.org"}, "--service takes no other"},
        {{"--type", "png", "example.org"}, "--type goes with --capture"},
        {{"example.org", "-"}, "(-) goes with --capture"},
    };
    for (const Usage& usage : usages) {
        const ProgramRun run = RunVistrel(usage.arguments, no_display, std::chrono::seconds(30));
        SCOPED_TRACE(usage.message);
        // Status 2 marks a command line that was not understood; a batch that ran but could not
        // capture something ends with 1, as the tests below expect. Scripts can tell the two
        // apart.
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.err.find(usage.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Nothing was made: no window started, no user folder.
    EXPECT_FALSE(fs::exists(UserFolder()));
}

// The engine draws only on a display: without one the batch says so and writes nothing.
TEST_F(CaptureCommandGuiTest, WithoutADisplayTheBatchSaysSoAndEnds) {
    // The page is there and would load, so the missing display is the one thing that can make this
    // run fail.
    server.Serve("/one.html", MarkerPage("One page", "#ff0000", 3000));
    const ProgramRun run = RunVistrel({"--capture", server.Url("/one.html")},
                                      {{"HOME", home.Path().string()},
                                       {"DISPLAY", std::nullopt},
                                       {"WAYLAND_DISPLAY", std::nullopt}},
                                      std::chrono::seconds(30));
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("Cannot open the display"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The name the picture would have had, as the next test shows for the same page.
    EXPECT_FALSE(fs::exists(UserFolder() + "/One page.PNG"));
}

TEST_F(CaptureCommandGuiTest, OnePageGoesIntoTheUserFolderNamedAfterItsTitle) {
    server.Serve("/one.html", MarkerPage("One page", "#ff0000", 3000));
    const std::string address = server.Url("/one.html");
    // With no other option the defaults hold: a PNG of the whole document, 1200 pixels wide, in
    // the user folder. The height of 3000 is the one the page was made with.
    const ProgramRun run = Run({"--capture", address});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string path = UserFolder() + "/One page.PNG";
    // The whole list is compared, so this also shows that one page gives one line.
    ASSERT_EQ(run.OutLines(), std::vector<std::string>{address + "\t" + path + "\t1200 x 3000"});
    ExpectMarkerPicture(path, 0xFF0000u, 3000);
}

// The batch browses in a session of its own kept in memory: a file page and server pages, one
// of them twice, come out right, and no cache or site storage is left in the home folder.
TEST_F(CaptureCommandGuiTest, BatchSessionLeavesNoBrowsingDataBehind) {
    server.Serve("/kept.html", MarkerPage("Kept", "#ff0000", 2000));
    const fs::path file = home.Path() / "local.html";
    testing::WriteFileBytes(file, MarkerPage("Local", "#ff00ff", 2500));
    const std::string address = server.Url("/kept.html");
    // The same address comes first and last, with a file between them. The repeat must give a
    // picture of its own and not be dropped as already done.
    const ProgramRun run = Run({"--capture", address, file.string(), address});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    ASSERT_EQ(run.OutLines().size(), 3u) << run.out;
    std::set<std::string> paths;
    // The lines are read one by one because PicturesByAddress would merge the two lines of the
    // repeated address.
    for (const std::string& line : run.OutLines()) {
        const auto fields = Fields(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        paths.insert(fields[1]);
        if (fields[0] == address) {
            ExpectMarkerPicture(fields[1], 0xFF0000u, 2000);
        } else {
            EXPECT_EQ(fields[0], file.string());
            ExpectMarkerPicture(fields[1], 0xFF00FFu, 2500);
        }
    }
    // Three different paths: the second picture of the repeated page did not take the name of the
    // first.
    EXPECT_EQ(paths.size(), 3u);
    // With HOME moved to the test's folder, these are the usual places under it for a program's
    // cache and its stored site data.
    EXPECT_FALSE(fs::exists(home.Path() / ".cache" / "vistrel"));
    EXPECT_FALSE(fs::exists(home.Path() / ".local" / "share" / "vistrel"));
}

TEST_F(CaptureCommandGuiTest, AFileNamedByARelativePathIsThatFile) {
    fs::create_directory(home.Path() / "pages");
    testing::WriteFileBytes(home.Path() / "pages" / "local.html",
                            MarkerPage("Local file", "#ff00ff", 2500));
    // The last argument is the folder the program runs in. The relative path has to be resolved
    // against it, not taken for the name of a host called "pages".
    const ProgramRun run =
        RunVistrel({"--capture", "pages/local.html"}, {{"HOME", home.Path().string()}},
                   std::chrono::seconds(120), home.Path().string());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string path = UserFolder() + "/Local file.PNG";
    // The first field is the address as it was typed, not the full path it was resolved to, so a
    // script can match lines to its own arguments.
    EXPECT_EQ(run.OutLines(),
              std::vector<std::string>{"pages/local.html\t" + path + "\t1200 x 2500"});
    ExpectMarkerPicture(path, 0xFF00FFu, 2500);
}

TEST_F(CaptureCommandGuiTest, TypedSizeDrawsTheViewAtThatSize) {
    server.Serve("/one.html", MarkerPage("Sized", "#ff0000", 3000));
    const std::string folder = (home.Path() / "pictures").string();
    fs::create_directory(folder);
    // The address is passed without a scheme, as a user would type it, so this run also covers the
    // completion of such an address.
    const ProgramRun run = Run({"--capture", "--size", "800x600", "--type", "bmp", "--output",
                                folder, server.HostAndPort("/one.html")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto picture = DecodePicture(folder + "/Sized.BMP");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, "bmp");
    // The document is 3000 pixels high, but a typed size asks for the view alone, so the picture
    // ends at 600.
    EXPECT_EQ(picture->width, 800);
    EXPECT_EQ(picture->height, 600);
    // The marker sits in the top left corner: (50, 50) lies in it, while (400, 300), the middle of
    // the view, is on the white page.
    EXPECT_EQ(Rgb(*picture, 50, 50), 0xFF0000u);
    EXPECT_EQ(Rgb(*picture, 400, 300), 0xFFFFFFu);
}

// What the whole-document drawing changes in a page for its own purposes changes nothing of
// what it shows: each page's first screen is the view drawn at the batch's size, pixel for pixel.
TEST_F(CaptureCommandGuiTest, TheWholeDocumentsFirstScreenIsTheViewAtTheBatchsSize) {
    // These are files the pages refer to. They are served before the first run starts, since a
    // page that missed one would be drawn differently.
    for (const auto& [name, content] : testing::FirstScreenPageFiles()) {
        server.Serve("/" + name, content, "image/svg+xml");
    }
    std::vector<std::string> addresses;
    const std::vector<testing::FirstScreenPage> pages = testing::FirstScreenPages();
    for (const testing::FirstScreenPage& page : pages) {
        server.Serve("/" + page.name + ".html", testing::PageHtml(page));
        addresses.push_back(server.Url("/" + page.name + ".html"));
    }
    const std::string whole = (home.Path() / "whole").string();
    const std::string view = (home.Path() / "view").string();
    fs::create_directory(whole);
    fs::create_directory(view);
    // The arguments are taken by value, so the addresses are added to a copy, and both runs get
    // the same pages in the same order.
    const auto capture = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), addresses.begin(), addresses.end());
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.OutLines().size(), pages.size()) << run.out;
    };
    // Both runs write BMP, which keeps every pixel as drawn; a lossy type would show differences
    // that do not come from the drawing.
    capture({"--capture", "--jobs", "3", "--type", "bmp", "--output", whole});
    capture({"--capture", "--jobs", "3", "--size", "1200x800", "--type", "bmp", "--output", view});

    for (const testing::FirstScreenPage& page : pages) {
        SCOPED_TRACE(page.name);
        const auto drawn = DecodePicture(whole + "/" + page.name + ".BMP");
        const auto seen = DecodePicture(view + "/" + page.name + ".BMP");
        ASSERT_TRUE(drawn && seen);
        ASSERT_EQ(seen->width, 1200);
        ASSERT_EQ(seen->height, 800);
        EXPECT_EQ(drawn->width, 1200);
        // A negative height means the page's height is not checked, 0 means a document that fills
        // just the view, so 800, and a positive number is the exact height expected.
        if (page.document_height >= 0) {
            EXPECT_EQ(drawn->height, page.document_height > 0 ? page.document_height : 800);
        }
        // The inner function keeps a reference to the picture and no copy, so it must not outlive
        // `drawn` and `seen`, which last until the end of this round of the loop.
        const auto reader = [](const testing::DecodedPicture& picture) {
            return [&picture](int x, int y) { return Rgb(picture, x, y); };
        };
        // The view is first checked against what the page should show. Compared only with each
        // other, two drawings that are wrong in the same way would pass.
        EXPECT_EQ(testing::UnexpectedPixels(page.first_screen, reader(*seen), 1200, 800), "");
        // Only rows that both pictures have are compared: a document 500 pixels high is compared
        // over 500 rows, one of 3000 over the view's 800.
        EXPECT_EQ(
            testing::Differences(reader(*seen), reader(*drawn), 1200, std::min(800, drawn->height)),
            "");
        // What lies below the first screen is in the whole drawing alone, so it has no second
        // picture to be held against, only the page's own expectations.
        EXPECT_EQ(testing::UnexpectedPixels(page.beyond, reader(*drawn), 1200, drawn->height), "");
    }
}

// The batch's views paint their frames without compositing: what a page draws in a 2D canvas,
// in WebGL and in layers of their own (a 3D transform, a filter) is in the picture all the same.
TEST_F(CaptureCommandGuiTest, CanvasWebGlAndOwnLayersAreInThePicture) {
    // The marks are positioned absolutely and take no room in the flow, so the plain block of 3000
    // pixels sets the document's height. All marks but the first lie below an 800 pixel view, so
    // they show only if the whole document is drawn. The test for `gl` keeps the script from
    // throwing where WebGL is missing; that mark then stays white and fails by name.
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
    ASSERT_EQ(picture->height, 3000);
    struct Mark {
        const char* what;
        int x, y;
        std::uint32_t colour;
    };
    // Each mark is 200 by 100, so its middle is at 100 across and 50 below its top: 1400 + 50 =
    // 1450 for WebGL. The last point lies 100 pixels to the right of that canvas and must still be
    // white.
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
    std::vector<std::string> arguments = {"--capture", "--jobs", std::to_string(GetParam())};
    std::map<std::string, std::uint32_t> colour_of;
    // Colour and height differ from page to page (5000, 6000 and 7000 pixels), so a picture
    // written under another page's name is noticed.
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/page" + std::to_string(i) + ".html";
        server.Serve(path,
                     MarkerPage("Page " + std::to_string(i), pages[i].first, 5000 + i * 1000));
        arguments.push_back(server.Url(path));
        colour_of[server.Url(path)] = pages[i].second;
    }
    const ProgramRun run = Run(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The pictures are looked up by address because with several views the lines come in the order
    // the pages finish, not the order they were given.
    const auto pictures = PicturesByAddress(run);
    ASSERT_EQ(pictures.size(), 3u) << run.out;
    for (int i = 0; i < 3; ++i) {
        const std::string address = server.Url("/page" + std::to_string(i) + ".html");
        const auto found = pictures.find(address);
        ASSERT_NE(found, pictures.end()) << address;
        EXPECT_EQ(found->second[1], UserFolder() + "/Page " + std::to_string(i) + ".PNG");
        EXPECT_EQ(found->second[2], "1200 x " + std::to_string(5000 + i * 1000));
        ExpectMarkerPicture(found->second[1], colour_of[address], 5000 + i * 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ThreePagesTest, ::testing::Values(1, 3));

// The views wait side by side: while one waits for a page that is slow to come, the other takes
// the remaining addresses, and their lines come as their pictures are written.
TEST_F(CaptureCommandGuiTest, APageSlowToComeHoldsUpOnlyItsOwnView) {
    // Four seconds is the time the other view has to take the three quick pages. It has to stay
    // well above what they need, or the slow page's line may no longer come last.
    HttpServer::Response slow;
    slow.body = MarkerPage("Slow", "#ff0000", 3000);
    slow.delay = std::chrono::seconds(4);
    server.Serve("/slow.html", slow);
    // The slow address is given first. Given last, its line would come at the end in any case and
    // the test would show nothing.
    std::vector<std::string> arguments = {"--capture", "--jobs", "2", server.Url("/slow.html")};
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/quick" + std::to_string(i) + ".html";
        server.Serve(path, MarkerPage("Quick " + std::to_string(i), "#00ffff", 2000));
        arguments.push_back(server.Url(path));
    }
    const ProgramRun run = Run(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    // One view takes the quick pages one after the other, so their lines are expected in the order
    // of their addresses, ahead of the slow one.
    for (int i = 0; i < 3; ++i) {
        const auto fields = Fields(lines[static_cast<std::size_t>(i)]);
        ASSERT_EQ(fields.size(), 3u) << lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(fields[1], UserFolder() + "/Quick " + std::to_string(i) + ".PNG");
        ExpectMarkerPicture(fields[1], 0x00FFFFu, 2000);
    }
    const auto last = Fields(lines[3]);
    ASSERT_EQ(last.size(), 3u) << lines[3];
    EXPECT_EQ(last[0], server.Url("/slow.html"));
    ExpectMarkerPicture(last[1], 0xFF0000u, 3000);
}

TEST_F(CaptureCommandGuiTest, FailingAddressIsReportedAndTheOthersAreWritten) {
    server.Serve("/good1.html", MarkerPage("Good one", "#ff0000", 2000));
    server.Serve("/good2.html", MarkerPage("Good two", "#ff00ff", 2000));
    const std::string refused = RefusedAddress();
    // A port browsers keep away from, for which the engine shows a blank page and reports no
    // failure of its own.
    const std::string restricted = "http://127.0.0.1:1/";
    // The failing addresses stand between the good ones, so the second good page is reached only
    // if the batch goes on after both failures.
    const ProgramRun run = Run(
        {"--capture", server.Url("/good1.html"), refused, restricted, server.Url("/good2.html")});
    // One failed address is enough for status 1, even though the other pictures were written and
    // have their lines.
    EXPECT_EQ(run.exit_status, 1) << run.err;
    ASSERT_EQ(run.OutLines().size(), 2u) << run.out;
    ExpectMarkerPicture(UserFolder() + "/Good one.PNG", 0xFF0000u, 2000);
    ExpectMarkerPicture(UserFolder() + "/Good two.PNG", 0xFF00FFu, 2000);
    // "vistrel: ADDRESS: reason", the engine's words in the reason.
    const auto errors = OurLines(run.err);
    ASSERT_EQ(errors.size(), 2u) << run.err;
    // The pairs refer to the address strings above and do not copy them; those strings last as
    // long as the test.
    const std::pair<const std::string&, const char*> expected[] = {
        {refused, "Connection refused"}, {restricted, "some ports, 1 among them"}};
    for (std::size_t i = 0; i < 2; ++i) {
        // rfind with position 0 looks only at the start of the line, so a result of 0 means the
        // line begins with this text.
        EXPECT_EQ(errors[i].rfind(
                      "vistrel: " + expected[i].first + ": The page could not be loaded. ", 0),
                  0u)
            << errors[i];
        EXPECT_NE(errors[i].find(expected[i].second), std::string::npos) << errors[i];
    }
    // The folder's whole content is compared, so a blank or unfinished picture left by a failed
    // address would show up here.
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
    // The limit is longer than usual because the batch first has to find out that the page does
    // not answer, and only then gives it up.
    const ProgramRun run = Run({"--capture", server.Url("/before.html"), server.Url("/loop.html"),
                                server.Url("/after.html")},
                               std::chrono::seconds(200));
    // This comes before the exit status, so a batch that hangs is told apart from one that ends
    // with the wrong result.
    ASSERT_TRUE(run.exited) << "the batch did not end: " << run.err;
    EXPECT_EQ(run.exit_status, 1) << run.err;
    ExpectMarkerPicture(UserFolder() + "/Before.PNG", 0xFF0000u, 2000);
    // The same view goes on with the next address in a fresh web process.
    ExpectMarkerPicture(UserFolder() + "/After.PNG", 0xFF00FFu, 2000);
    // Not a word of the window's button.
    ASSERT_EQ(OurLines(run.err),
              std::vector<std::string>{"vistrel: " + server.Url("/loop.html") +
                                       ": The page is not responding: its own scripts keep the "
                                       "browser engine busy."})
        << run.err;
    EXPECT_FALSE(fs::exists(UserFolder() + "/Loop.PNG"));
}

// A page whose web process stops (SIGSTOP: it neither answers nor ends) fails within its
// bounds; the batch goes on with the next page.
TEST_F(CaptureCommandGuiTest, PageWhoseWebProcessIsStoppedFailsAndTheOthersAreWritten) {
    server.Serve("/before.html", MarkerPage("Before", "#ff0000", 2000));
    // Its document tells the test it is there while its picture still loads.
    server.Serve("/stopped.html",
                 "<!doctype html><title>Stopped</title><p>stopped<img src=\"/slow.png\">"
                 "<script>fetch('/here')</script>");
    // The picture's three seconds keep the page loading while the test finds and stops its web
    // process. Its content does not matter, since the page is not meant to be finished.
    HttpServer::Response slow_picture;
    slow_picture.body = "not yet";
    slow_picture.content_type = "image/png";
    slow_picture.delay = std::chrono::seconds(3);
    server.Serve("/slow.png", slow_picture);
    // An empty answer is enough: the request itself is the signal, which the test reads from the
    // server's count.
    server.Serve("/here", "");
    server.Serve("/after.html", MarkerPage("After", "#ff00ff", 2000));

    // Both values are shared between this thread and the stopper, hence atomic: `run_over` tells
    // the stopper to give up, `stopped` brings back how many processes it stopped.
    std::atomic<bool> run_over{false};
    std::atomic<int> stopped{0};
    std::thread stopper([&] {
        // The loop also ends when the run is over. Otherwise a page that never sent its request
        // would leave the stopper waiting and the join below would hang. Two milliseconds between
        // looks is little against the three seconds the picture takes.
        while (!run_over && server.RequestCount("/here") == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (const pid_t process : testing::OurWebProcesses()) {
            // Only a signal that was delivered counts, as a process may have ended since it was
            // listed.
            if (::kill(process, SIGSTOP) == 0) ++stopped;
        }
    });
    const ProgramRun run = Run({"--capture", server.Url("/before.html"),
                                server.Url("/stopped.html"), server.Url("/after.html")},
                               std::chrono::seconds(250));
    // Set before the join, because the stopper may still be waiting for a request that can no
    // longer come.
    run_over = true;
    stopper.join();
    // A stopped process does not end by itself, so any left over from the run are killed here. It
    // is done before the ASSERTs, which leave the test at the first failure.
    testing::KillOurWebProcesses();

    // Without a stopped process the page would simply load, and the checks below would speak of
    // something else.
    ASSERT_GT(stopped, 0) << "no web process was stopped";
    ASSERT_TRUE(run.exited) << "the batch did not end: " << run.err;
    EXPECT_EQ(run.exit_status, 1) << run.err;
    ExpectMarkerPicture(UserFolder() + "/Before.PNG", 0xFF0000u, 2000);
    ExpectMarkerPicture(UserFolder() + "/After.PNG", 0xFF00FFu, 2000);
    const auto pictures = PicturesByAddress(run);
    EXPECT_EQ(pictures.size(), 2u) << run.out;
    EXPECT_EQ(pictures.count(server.Url("/stopped.html")), 0u) << run.out;
    const auto failures = OurLines(run.err);
    ASSERT_EQ(failures.size(), 1u) << run.err;
    // Only the address is checked, not the reason given after it.
    EXPECT_EQ(failures[0].rfind("vistrel: " + server.Url("/stopped.html") + ": ", 0), 0u)
        << run.err;
    EXPECT_EQ(testing::FolderEntries(UserFolder()),
              (std::vector<std::string>{"After.PNG", "Before.PNG"}));
}

TEST_F(CaptureCommandGuiTest, PictureDrawnWithAnImageStillMissingIsWrittenAndSaysSo) {
    testing::HttpServer::Response stalled;
    // The server leaves this request unfinished, so the page's load does not end and the program
    // has to draw at its own bound.
    stalled.content_type = "image/png";
    stalled.stall = true;
    server.Serve("/never.png", stalled);
    server.Serve("/stalled.html",
                 "<!doctype html><title>Stalled</title><body style=\"margin:0\">"
                 "<div style=\"width:100px;height:100px;background:#ff0000\"></div>"
                 "<img src=\"/never.png\" width=50 height=50></body>");
    // One second for deferred content keeps the run short; the wait for the load comes on top of
    // it, which is why the limit is above the usual one.
    const ProgramRun run = Run({"--capture", "--wait-deferred", "1", server.Url("/stalled.html")},
                               std::chrono::seconds(150));
    ASSERT_TRUE(run.exited) << run.err;
    // An image that is missing gives a note on standard error but no failure: the picture was
    // written, so the status is 0.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const auto picture = DecodePicture(UserFolder() + "/Stalled.PNG");
    ASSERT_TRUE(picture);
    // With the body's margin at 0 the red block covers the first 100 by 100 pixels, so this point
    // is its middle.
    EXPECT_EQ(Rgb(*picture, 50, 50), 0xFF0000u);
    // The load never ended: the note says the page was cut off there, and what it lacked beyond
    // the web fonts, which wait for the load.
    EXPECT_EQ(OurLines(run.err),
              std::vector<std::string>{"vistrel: " + server.Url("/stalled.html") +
                                       ": The page had not finished loading after 30 seconds; it "
                                       "was drawn as far as it had come. Still missing when it "
                                       "was drawn: 1 image."})
        << run.err;
}

// A run killed while it wrote, on a file system without unnamed files, leaves a hidden file of
// its own; the next batch into that folder removes it, and keeps those of runs still writing.
TEST_F(CaptureCommandGuiTest, LeftoversOfEndedRunsGoFromTheOutputFolder) {
    server.Serve("/page.html", MarkerPage("Page", "#ff0000", 2000));
    const std::string folder = home.Path().string() + "/out";
    fs::create_directories(folder);
    // The child exists only to give a process number that was real and has ended. It leaves with
    // _exit so that it does not run the exit handlers or flush the buffers it shares with the
    // test.
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    // Until it is waited for, an ended child keeps its number and can still look like a running
    // process.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    // The prefix comes from the program's own function, so the test follows the program's naming.
    // The rest of the name is arbitrary.
    const std::string left = HiddenNamePrefix(ended) + "abc123.tmp";
    // This test's own process runs throughout the batch, so a file under its number stands for a
    // run that is still writing.
    const std::string writing = HiddenNamePrefix(getpid()) + "def456.tmp";
    for (const std::string& name : {left, writing}) {
        std::ofstream(folder + "/" + name) << "part of a picture";
    }
    const ProgramRun run = Run({"--capture", "--output", folder, server.Url("/page.html")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The file of the ended process is gone, that of the living one is still there, and the new
    // picture is beside it.
    EXPECT_EQ(testing::FolderEntries(folder), (std::vector<std::string>{writing, "Page.PNG"}));
}

// A server or a container runs no session bus and no accessibility bus, and the batch needs
// neither: its standard error holds its own lines and nothing else.
TEST_F(CaptureCommandGuiTest, WithoutDesktopBusesStandardErrorHoldsOnlyTheBatchsLines) {
    // The runtime folder is set to the home folder below because a session bus is also looked for
    // through a socket there, even when no address is set.
    server.Serve("/one.html", MarkerPage("One", "#ff0000", 2000));
    server.Serve("/two.html", MarkerPage("Two", "#ff00ff", 2000));
    // The refused address gives the batch one line of its own to print, so the check is for
    // exactly that line and not merely for silence.
    const std::string refused = RefusedAddress();
    const std::vector<std::string> addresses = {server.Url("/one.html"), refused,
                                                server.Url("/two.html")};
    std::vector<std::string> arguments = {"--capture", "--jobs", "2"};
    arguments.insert(arguments.end(), addresses.begin(), addresses.end());
    // No bus to find, and nothing set that would keep the toolkit or the engine from looking.
    const ProgramRun run = RunVistrel(arguments,
                                      {{"HOME", home.Path().string()},
                                       {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                       {"AT_SPI_BUS_ADDRESS", std::nullopt},
                                       {"GTK_A11Y", std::nullopt},
                                       {"WEBKIT_A11Y_BUS_ADDRESS", std::nullopt},
                                       {"XDG_RUNTIME_DIR", home.Path().string()}},
                                      std::chrono::seconds(120));
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.OutLines().size(), 2u) << run.out;
    std::vector<std::string> lines;
    // Every line that is not empty counts here, not just those OurLines picks out, because a
    // warning from a library is what this test is looking for.
    for (const std::string& line : run.ErrLines()) {
        if (!line.empty()) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("vistrel: " + refused + ": ", 0), 0u) << run.err;
}

TEST_F(CaptureCommandGuiTest, PagesThatAskSomethingOrWantToPrintAreCapturedWithoutADialog) {
    // Each page colours its mark with what its question got back.
    const std::string mark =
        "<!doctype html><html><head><title>%s</title><style>html,body{margin:0;background:#fff}"
        "</style></head><body><div id=m style=\"width:100px;height:100px\"></div><script>"
        "document.getElementById('m').style.background = %s;</script></body></html>";
    // Each replace takes the first "%s" still in the text: the title goes in first, which leaves
    // the colour's place as the next one. A title containing "%s" would upset this.
    const auto page = [&mark](const std::string& title, const std::string& colour_script) {
        std::string html = mark;
        html.replace(html.find("%s"), 2, title);
        html.replace(html.find("%s"), 2, colour_script);
        return html;
    };
    // The comma expression calls alert first and then yields the colour, so the mark turns red
    // only if alert returns to the script.
    server.Serve("/alert.html", page("Alert", "(alert('Hello'), '#ff0000')"));
    // Green stands for the answer "no" and black for "yes", so the colour shows which answer the
    // page was given.
    server.Serve("/confirm.html", page("Confirm", "confirm('Sure?') ? '#000000' : '#00ff00'"));
    // A prompt that was cancelled gives null, while an empty text that was accepted does not; only
    // null gives blue.
    server.Serve("/prompt.html",
                 page("Prompt", "prompt('Name?') === null ? '#0000ff' : '#000000'"));
    server.Serve("/print.html", page("Print", "(print(), '#ff00ff')"));
    // Asks before it is left for the next address.
    server.Serve("/leave.html",
                 page("Leave",
                      "(addEventListener('beforeunload', (e) => { e.preventDefault(); "
                      "e.returnValue = 'stay'; }), '#00ffff')"));
    server.Serve("/next.html", MarkerPage("Next", "#ff0000", 2000));
    const std::map<std::string, std::uint32_t> expected = {{"Alert", 0xFF0000u},
                                                           {"Confirm", 0x00FF00u},
                                                           {"Prompt", 0x0000FFu},
                                                           {"Print", 0xFF00FFu},
                                                           {"Leave", 0x00FFFFu}};
    std::vector<std::string> arguments = {"--capture"};
    // "leave" must have an address after it: its question is asked when the page is left for
    // another one. "next" then shows that the batch got past it.
    for (const char* name : {"alert", "confirm", "prompt", "print", "leave", "next"}) {
        arguments.push_back(server.Url("/" + std::string(name) + ".html"));
    }
    // A dialog that waited for an answer would hold the run until its limit, so the limit is set
    // below the usual 120 seconds to fail sooner.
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
    // The program has not run yet, so the test makes the user folder itself in order to put a file
    // in it beforehand.
    fs::create_directory(folder);
    // The text is no picture on purpose: finding it unchanged afterwards shows that the file was
    // neither replaced nor written to.
    testing::WriteFileBytes(folder + "/Same.PNG", "not a picture, and it stays");
    const std::pair<const char*, std::uint32_t> colours[] = {
        {"#ff0000", 0xFF0000u}, {"#ff00ff", 0xFF00FFu}, {"#00ffff", 0x00FFFFu}};
    // With three views at once the pages may ask for the same name at nearly the same moment,
    // which is where two pictures could end up in one file.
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
    EXPECT_EQ(testing::ReadFileBytes(folder + "/Same.PNG"), "not a picture, and it stays");
    // The window's counter starts at 0 and goes on across the batch.
    EXPECT_EQ(
        testing::FolderEntries(folder),
        (std::vector<std::string>{"Same (0).PNG", "Same (1).PNG", "Same (2).PNG", "Same.PNG"}));
    // Which page gets which number depends on which is written first, so the path is taken from
    // the page's own line and the colour is then checked against its address.
    const auto pictures = PicturesByAddress(run);
    ASSERT_EQ(pictures.size(), 3u) << run.out;
    std::set<std::string> paths;
    for (const auto& [address, fields] : pictures) {
        paths.insert(fields[1]);
        ExpectMarkerPicture(fields[1], colour_of[address], 2000);
    }
    // No two lines name the same file, so no page's picture was written over another's.
    EXPECT_EQ(paths.size(), 3u);
}

// A termination signal while a batch runs: what was being drawn or written is finished, what was
// still loading is dropped; every file in the folder is a whole picture with its line, and the
// batch says it was cut short.
class SignalDuringBatchTest : public CaptureCommandGuiTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringBatchTest, PicturesInFlightAreFinishedOrDroppedAndEachHasItsLine) {
    // The steps and checks are in a shared helper; this test supplies the server, the home folder,
    // the output path and the signal to send.
    testing::ExpectSignalCutsBatchShort(server, home.Path().string(), home.File("out"), GetParam());
}

// By default each of these signals ends a process at once: SIGTERM is the usual request to stop,
// SIGHUP comes when a terminal closes, SIGINT from Ctrl+C. Finishing the work in hand therefore
// needs handling for all three, and each is run as a test of its own.
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringBatchTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT));

}  // namespace
}  // namespace vistrel
