/*
 * Checks how the raw texts of a command line become a window, a version or a capture request.
 * OptionTexts holds what was typed: single values by name, repeatable options as lists, and flags.
 * ReadCommandLine turns them into a CommandLine whose mode says which part to read, or throws an
 * AppError that tells the user what to change. The tests first settle the mode and the defaults,
 * then good values, lists, clean-up rules, requests and outputs, and at the end the refusals. The
 * helper functions for address lists and style sheets are called directly.
 */
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"

namespace vistrel {
namespace {

// A fixed home folder, passed in as an argument, so that "~" and the default output folder give
// the same paths on every machine.
constexpr const char* kHome = "/home/reader";

// Builds a capture request with one good address, so that a test need name just the values it is
// about and a refusal can come from nothing else.
OptionTexts Capture(std::map<std::string, std::string> values,
                    std::vector<std::string> addresses = {"example.org"}) {
    OptionTexts texts;
    texts.capture = true;
    texts.values = std::move(values);
    texts.addresses = std::move(addresses);
    return texts;
}

TEST(CaptureOptionsTest, NothingGivenOpensTheWindow) {
    // With no capture asked for and no address, the window opens with an empty address list.
    const CommandLine command = ReadCommandLine(OptionTexts{}, kHome);
    EXPECT_EQ(command.mode, CommandLine::Mode::kWindow);
    EXPECT_TRUE(command.window_addresses.empty());
}

// `vistrel URL...`: a window at each address, as typed; nothing is captured.
TEST(CaptureOptionsTest, AddressesWithoutCaptureOpenAWindowEach) {
    OptionTexts texts;
    texts.addresses = {"example.org", "page.html", "file:///tmp/b%20c.html"};
    const CommandLine command = ReadCommandLine(texts, kHome);
    EXPECT_EQ(command.mode, CommandLine::Mode::kWindow);
    // The texts are handed on unchanged: "page.html" is not made a path and "%20" is not decoded
    // at this stage.
    EXPECT_EQ(command.window_addresses, texts.addresses);
    // Addresses go to the window's list or to the capture's, so a window request leaves the
    // capture part empty.
    EXPECT_TRUE(command.capture.addresses.empty());
}

TEST(CaptureOptionsTest, VersionWinsOverEverythingElse) {
    // A type of "gif" is refused on its own, so this passes only if the version is settled before
    // the values are checked.
    OptionTexts texts = Capture({{"type", "gif"}});
    texts.version = true;
    EXPECT_EQ(ReadCommandLine(texts, kHome).mode, CommandLine::Mode::kVersion);
}

TEST(CaptureOptionsTest, DefaultsAreTheUserFolderPngAndTheWholeDocumentAt1200) {
    const CommandLine command = ReadCommandLine(Capture({}, {"a.html", "/tmp/b c.html"}), kHome);
    // The capture part is read below and has meaning in this mode alone, so the test stops here on
    // another one.
    ASSERT_EQ(command.mode, CommandLine::Mode::kCapture);
    const CaptureOptions& options = command.capture;
    EXPECT_EQ(options.addresses, (std::vector<std::string>{"a.html", "/tmp/b c.html"}));
    EXPECT_EQ(options.output_folder, "/home/reader/Vistrel");
    // Records that the folder was not chosen by the user, which the path alone could not tell.
    EXPECT_TRUE(options.default_output_folder);
    EXPECT_EQ(options.format, PictureFormat::kPng);
    // The quality has its default even though the format is PNG; only giving --quality without a
    // JPEG type is an error.
    EXPECT_EQ(options.quality, 80);
    // No size means the whole document, laid out at the width checked next.
    EXPECT_FALSE(options.size.has_value());
    EXPECT_EQ(options.width, 1200);
    EXPECT_FALSE(options.keep_scroll_bar);
    EXPECT_EQ(options.jobs, 1);
    // The option is given in seconds but kept in milliseconds.
    EXPECT_EQ(options.wait_deferred, std::chrono::milliseconds(10'000));
}

// Good values and combinations, each checked at the field it sets.
TEST(CaptureOptionsTest, GoodValuesAreRead) {
    // A plain function pointer is enough for the check because the lambdas capture nothing. The
    // scroll bar has a field of its own since it is a flag in OptionTexts, not an entry among the
    // values.
    struct Case {
        std::map<std::string, std::string> values;
        bool keep_scroll_bar;
        void (*check)(const CaptureOptions&);
    };
    // The values sit on the edges of their ranges where there are any; the refusals at the end of
    // the file take the next value outside, such as quality 0 and 101 or scale 0 and 5.
    const Case cases[] = {
        {{{"type", "bmp"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.format, PictureFormat::kBmp); }},
        {{{"type", "PNG"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.format, PictureFormat::kPng); }},
        {{{"type", "jpeg"}, {"quality", "1"}},
         false,
         [](const CaptureOptions& o) {
             // "jpeg" and "jpg" name the same format, in any case.
             EXPECT_EQ(o.format, PictureFormat::kJpeg);
             EXPECT_EQ(o.quality, 1);
         }},
        {{{"type", "jpg"}, {"quality", "100"}},
         false,
         [](const CaptureOptions& o) {
             EXPECT_EQ(o.format, PictureFormat::kJpeg);
             EXPECT_EQ(o.quality, 100);
         }},
        {{{"type", "JPEG"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.quality, 80); }},
        {{{"size", "800x600"}},
         true,
         [](const CaptureOptions& o) {
             // Ends the lambda before an empty optional would be dereferenced.
             ASSERT_TRUE(o.size.has_value());
             EXPECT_EQ(o.size->width, 800);
             EXPECT_EQ(o.size->height, 600);
             EXPECT_TRUE(o.keep_scroll_bar);
         }},
        {{{"size", "1X2147483647"}},
         false,
         [](const CaptureOptions& o) {
             ASSERT_TRUE(o.size.has_value());
             EXPECT_EQ(o.size->width, 1);
             // The largest 32-bit value is taken, and a capital X separates the sides as well;
             // 2147483648 is among the refusals.
             EXPECT_EQ(o.size->height, 2147483647);
         }},
        {{{"width", "1"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.width, 1); }},
        {{{"jobs", "64"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.jobs, 64); }},
        {{{"wait-for", "#doc .page"}, {"wait-for-timeout", "2.5"}, {"delay", "750"}},
         false,
         [](const CaptureOptions& o) {
             EXPECT_EQ(o.wait_for, "#doc .page");
             // The timeout is in seconds and may have a fraction, 2.5 becoming 2500, whereas the
             // delay is whole milliseconds and stays 750.
             EXPECT_EQ(o.wait_for_timeout.count(), 2500);
             EXPECT_EQ(o.delay.count(), 750);
         }},
        {{{"color-scheme", "DARK"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.color_scheme, "dark"); }},
        {{{"wait-for", "main"}},
         false,
         [](const CaptureOptions& o) {
             // With a selector but no timeout the wait is 30 seconds, and no delay follows unless
             // one is given.
             EXPECT_EQ(o.wait_for_timeout.count(), 30'000);
             EXPECT_EQ(o.delay.count(), 0);
         }},
        {{{"scale", "4"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.scale, 4); }},
        {{{"scale", "1"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.scale, 1); }},
        {{{"wait-deferred", "0"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.wait_deferred.count(), 0); }},
        {{{"wait-deferred", "2.5"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.wait_deferred.count(), 2500); }},
        {{{"wait-deferred", "3600"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.wait_deferred.count(), 3'600'000); }},
        {{{"output", "~/Pictures/pages"}},
         false,
         [](const CaptureOptions& o) {
             // "~" is replaced when it stands alone or before a slash; "~other/x" further down
             // stays as typed and is not looked up as another user's home.
             EXPECT_EQ(o.output_folder, "/home/reader/Pictures/pages");
             // Any --output, even one inside the home folder, clears the default mark.
             EXPECT_FALSE(o.default_output_folder);
         }},
        {{{"output", "~"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.output_folder, "/home/reader"); }},
        {{{"output", "~other/x"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.output_folder, "~other/x"); }},
        {{{"output", "relative/dir"}},
         false,
         [](const CaptureOptions& o) { EXPECT_EQ(o.output_folder, "relative/dir"); }},
    };
    for (const Case& c : cases) {
        OptionTexts texts = Capture(c.values);
        texts.keep_scroll_bar = c.keep_scroll_bar;
        // Each case has at least one value, so begin() is valid. The map is sorted by name, so the
        // label is the first name in the alphabet: the case with "wait-for" and "delay" shows as
        // "delay=750".
        SCOPED_TRACE(c.values.begin()->first + "=" + c.values.begin()->second);
        const CommandLine command = ReadCommandLine(texts, kHome);
        // Without this a wrong mode would let the check run on an unfilled capture part.
        ASSERT_EQ(command.mode, CommandLine::Mode::kCapture);
        c.check(command.capture);
    }
}

TEST(CaptureOptionsTest, ListsGiveOneAddressALine) {
    // Each line is trimmed, its CR included, and dropped if it is then empty or starts with "#". A
    // "#" further in belongs to the address, as in "c#d", and so do inner spaces.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"\n\n  \t\n", {}},
        {"a.html", {"a.html"}},
        {"a.html\nb.html\n", {"a.html", "b.html"}},
        {"  https://x.org/a b  \r\n\r\n# skipped\n  #also skipped\nc#d\n",
         {"https://x.org/a b", "c#d"}},
    };
    for (const auto& [text, addresses] : cases) {
        EXPECT_EQ(AddressesFromList(text), addresses) << text;
    }
}

TEST(CaptureOptionsTest, CleanUpRulesAreOneASelectorAndWinOverThePage) {
    OptionTexts texts = Capture({});
    // Options that can be repeated arrive as lists, in the order given, which the sheet below
    // keeps.
    texts.lists = {{"hide", {".ad", "#top > p"}}, {"remove", {"nav"}}, {"style", {"~/a.css"}}};
    const CaptureOptions options = ReadCommandLine(texts, kHome).capture;
    // Style files get the same "~" treatment as the output path.
    EXPECT_EQ(options.style_files, std::vector<std::string>{"/home/reader/a.css"});
    // Hiding uses visibility, so the element keeps its space and the layout stays; removing uses
    // display, which closes the gap. Each selector has a rule to itself because CSS drops a whole
    // rule when one selector in its list is invalid, so a typing error costs just its own rule.
    EXPECT_EQ(CleanUpStyleSheet(options.hide, options.remove),
              ".ad { visibility: hidden !important; }\n"
              "#top > p { visibility: hidden !important; }\n"
              "nav { display: none !important; }\n");
    // No selectors give an empty text, not an empty rule.
    EXPECT_EQ(CleanUpStyleSheet({}, {}), "");
}

TEST(CaptureOptionsTest, TheRequestsAndTheElementAreAsGiven) {
    OptionTexts texts = Capture({{"cookies", "~/jar.txt"}, {"user-agent", "Tester/1.0 (X11)"}});
    // A header is split at its first colon and its value trimmed. The last entry repeats the first
    // name in other capitals, to show that names are compared without regard to case.
    texts.lists = {
        {"header", {"X-Token:  s3cret ", "Accept-Language:fr, en;q=0.5", "X-Empty:", "x-token: 2"}},
        {"cookie", {"consent=yes", "a=b=c", "empty="}}};
    const CaptureOptions options = ReadCommandLine(texts, kHome).capture;
    // Four headers were given and three remain, the repeated one having been merged.
    ASSERT_EQ(options.headers.size(), 3u);
    EXPECT_EQ(options.headers[0].name, "X-Token");
    // The merged values are joined by a comma and a space, in the place and the spelling of the
    // first.
    EXPECT_EQ(options.headers[0].value, "s3cret, 2");
    EXPECT_EQ(options.headers[1].name, "Accept-Language");
    // Commas and semicolons inside a value are left alone.
    EXPECT_EQ(options.headers[1].value, "fr, en;q=0.5");
    // An empty value is kept as a header with nothing in it, not dropped.
    EXPECT_EQ(options.headers[2].value, "");
    // The settings are checked but stay as text here: no host is joined to them yet.
    EXPECT_EQ(options.cookies, (std::vector<std::string>{"consent=yes", "a=b=c", "empty="}));
    EXPECT_EQ(options.cookie_file, "/home/reader/jar.txt");
    EXPECT_EQ(options.user_agent, "Tester/1.0 (X11)");
    // Unset, not empty: code that reads it can tell a missing --selector by the optional.
    EXPECT_FALSE(options.selector);
    EXPECT_EQ(options.padding, 0);

    // Padding is accepted only together with a selector, so both are given at once.
    const CaptureOptions element =
        ReadCommandLine(Capture({{"selector", "main > .chart"}, {"padding", "16"}}), kHome).capture;
    EXPECT_EQ(element.selector, "main > .chart");
    EXPECT_EQ(element.padding, 16);

    const CaptureOptions plain = ReadCommandLine(Capture({}), kHome).capture;
    EXPECT_TRUE(plain.headers.empty());
    EXPECT_TRUE(plain.cookies.empty());
    // Without the options the optionals stay unset, so "not given" differs from any text a user
    // could give.
    EXPECT_FALSE(plain.cookie_file);
    EXPECT_FALSE(plain.user_agent);
}

// Where the picture goes: a folder, a file whose extension gives the type, or standard output.
TEST(CaptureOptionsTest, OutputIsAFolderAFileOrStandardOutput) {
    struct Case {
        std::map<std::string, std::string> values;
        bool overwrite;
        std::string folder;
        // Set when the output names a picture file; nullopt means that the path is a folder, or
        // that standard output is used.
        std::optional<std::string> file;
        std::string extension;
        bool to_standard_output;
    };
    // The extension stands in for --type when it is left out, and a matching --type is accepted
    // beside it. The folder is the file's path up to and including its last slash, "." when it has
    // none: "~/a/b.jpeg" gives "/home/reader/a/".
    const Case cases[] = {
        {{{"output", "shot.png"}}, false, ".", "shot.png", ".PNG", false},
        {{{"output", "shot.PNG"}, {"type", "png"}}, true, ".", "shot.PNG", ".PNG", false},
        {{{"output", "~/a/b.jpeg"}, {"quality", "90"}},
         false,
         "/home/reader/a/",
         "/home/reader/a/b.jpeg",
         ".JPG",
         false},
        {{{"output", "/tmp/x.Jpg"}, {"type", "jpeg"}}, false, "/tmp/", "/tmp/x.Jpg", ".JPG", false},
        {{{"output", "out/page.bmp"}}, true, "out/", "out/page.bmp", ".BMP", false},
        // Not a picture's extension, a hidden name or a path ending in "/": a folder.
        {{{"output", "shots.webp"}}, false, "shots.webp", std::nullopt, ".PNG", false},
        {{{"output", "pics/.png"}, {"type", "bmp"}},
         false,
         "pics/.png",
         std::nullopt,
         ".BMP",
         false},
        {{{"output", "x.png/"}}, false, "x.png/", std::nullopt, ".PNG", false},
        {{{"output", "a.png/b"}}, false, "a.png/b", std::nullopt, ".PNG", false},
        {{{"output", "-"}, {"type", "jpeg"}}, false, "", std::nullopt, ".JPG", true},
        {{{"output", "-"}}, false, "", std::nullopt, ".PNG", true},
    };
    for (const Case& c : cases) {
        // at() throws if the key is missing, so each case has to give an output.
        SCOPED_TRACE(c.values.at("output"));
        OptionTexts texts = Capture(c.values);
        texts.overwrite = c.overwrite;
        const CaptureOptions options = ReadCommandLine(texts, kHome).capture;
        EXPECT_EQ(options.output_folder, c.folder);
        // Even "." and the empty folder of standard output count as chosen by the user.
        EXPECT_FALSE(options.default_output_folder);
        // The name keeps the capitals the user typed, "shot.PNG" or "x.Jpg".
        EXPECT_EQ(options.output_file, c.file);
        // The extension comes from the format, not from the name, so "b.jpeg" and "x.Jpg" both
        // give ".JPG".
        EXPECT_EQ(ExtensionOf(options.format), c.extension);
        EXPECT_EQ(options.to_standard_output, c.to_standard_output);
        EXPECT_EQ(options.overwrite, c.overwrite);
    }
}

// Each usage error, with the part of its message that tells the user what to change.
TEST(CaptureOptionsTest, UsageErrorsAreRefusedWithWhatToChange) {
    struct Case {
        OptionTexts texts;
        const char* message_part;
    };
    // Requests that need a flag, a list or no --capture are built by hand here, as the helper sets
    // just values and addresses. The names ending in "alone" leave capture off, to show that the
    // option is refused without it.
    OptionTexts list_alone;
    list_alone.addresses = {"example.org", "-"};
    OptionTexts empty_alone;
    empty_alone.addresses = {"example.org", " "};
    OptionTexts option_with_address;
    option_with_address.values = {{"type", "png"}};
    option_with_address.addresses = {"example.org"};
    OptionTexts option_alone;
    option_alone.values = {{"type", "png"}};
    OptionTexts keep_alone;
    keep_alone.keep_scroll_bar = true;
    // Here capture is on, so the refusal is about the missing --size.
    OptionTexts keep_without_size = Capture({});
    keep_without_size.keep_scroll_bar = true;
    OptionTexts terminal_output = Capture({{"output", "-"}});
    // Whether standard output is a terminal is told to the reader as a flag, so the result does
    // not depend on where the test runs.
    terminal_output.standard_output_is_terminal = true;
    // Overwriting needs one named file; a folder, the default folder and standard output are each
    // refused.
    OptionTexts overwrite_folder = Capture({{"output", "pictures"}});
    overwrite_folder.overwrite = true;
    OptionTexts overwrite_default = Capture({});
    overwrite_default.overwrite = true;
    OptionTexts overwrite_out = Capture({{"output", "-"}});
    overwrite_out.overwrite = true;
    OptionTexts overwrite_alone;
    overwrite_alone.overwrite = true;
    OptionTexts hide_empty = Capture({});
    hide_empty.lists = {{"hide", {".ad", " "}}};
    OptionTexts style_alone;
    style_alone.lists = {{"style", {"a.css"}}};
    OptionTexts quiet_alone;
    quiet_alone.quiet = true;
    OptionTexts window_session_alone;
    window_session_alone.window_session = true;
    // A good value first: the bad one is found wherever it stands.
    const auto with_list = [](const std::string& name, std::string value) {
        OptionTexts texts = Capture({});
        // A header needs a colon, so it has its own good value; "ok=1" is valid for --cookie and
        // will do as a file name for --script.
        texts.lists = {{name, {name == "header" ? "X-Ok: 1" : "ok=1", std::move(value)}}};
        return texts;
    };
    OptionTexts header_alone;
    header_alone.lists = {{"header", {"X-A: b"}}};
    // Most entries break a single rule, so the message can be traced to it. "0x100" is a width of
    // 0 and a height of 100, not a hexadecimal number. "nan" compares false with both bounds, so
    // the range check must accept what lies inside, not merely refuse what lies outside. A line
    // break in a header value would begin a second header. The BMP case expects "bmp" in the
    // message: the type is shown in lower case, the file name as typed.
    const Case cases[] = {
        {list_alone, "(-) goes with --capture"},
        {empty_alone, "empty ADDRESS"},
        {option_with_address, "--type goes with --capture"},
        {option_alone, "--type goes with --capture"},
        {keep_alone, "--keep-scroll-bar goes with --capture"},
        {Capture({}, {}), "at least one ADDRESS"},
        {Capture({}, {"a", "  "}), "empty ADDRESS"},
        {Capture({{"type", "gif"}}), "bmp, jpeg or png, not \"gif\""},
        {Capture({{"type", ""}}), "bmp, jpeg or png"},
        {Capture({{"type", "jpeg"}, {"quality", "0"}}), "1 to 100, not \"0\""},
        {Capture({{"type", "jpeg"}, {"quality", "101"}}), "1 to 100"},
        {Capture({{"type", "jpeg"}, {"quality", "8.5"}}), "1 to 100"},
        {Capture({{"type", "jpeg"}, {"quality", "-1"}}), "1 to 100"},
        {Capture({{"type", "jpeg"}, {"quality", ""}}), "1 to 100"},
        {Capture({{"type", "png"}, {"quality", "90"}}), "--quality is for JPEG pictures"},
        {Capture({{"quality", "90"}}), "--quality is for JPEG pictures"},
        {Capture({{"output", "shot.png"}, {"quality", "90"}}), "--quality is for JPEG pictures"},
        {Capture({{"size", "1200"}}), "WIDTHxHEIGHT"},
        {Capture({{"size", "0x100"}}), "at least 1, not \"0\""},
        {Capture({{"size", "100x0"}}), "at least 1"},
        {Capture({{"size", "100x"}}), "at least 1"},
        {Capture({{"size", "x100"}}), "at least 1"},
        {Capture({{"size", "1.5x100"}}), "whole number"},
        {Capture({{"size", "100x100x3"}}), "whole number"},
        {Capture({{"size", " 100x100"}}), "whole number"},
        {Capture({{"size", "2147483648x1"}}), "whole number"},
        {Capture({{"width", "0"}}), "--width takes a whole number"},
        {Capture({{"width", "-5"}}), "--width takes a whole number"},
        {Capture({{"width", "wide"}}), "--width takes a whole number"},
        {Capture({{"size", "800x600"}, {"width", "800"}}), "--size gives its own width"},
        {keep_without_size, "--keep-scroll-bar is for --size"},
        {Capture({{"scale", "0"}}), "--scale is a whole number from 1 to 4, not \"0\""},
        {Capture({{"scale", "1.5"}}), "--scale is a whole number from 1 to 4"},
        {Capture({{"scale", "5"}}), "--scale is a whole number from 1 to 4"},
        {Capture({{"wait-for", "  "}}), "--wait-for needs a CSS selector"},
        {Capture({{"wait-for-timeout", "5"}}), "--wait-for-timeout is for --wait-for SELECTOR"},
        {Capture({{"wait-for", "#a"}, {"wait-for-timeout", "-1"}}),
         "--wait-for-timeout is a number of seconds from 0 to 3600, not \"-1\""},
        {Capture({{"delay", "1.5"}}), "--delay is a whole number of milliseconds"},
        {Capture({{"selector", " "}}), "--selector needs a CSS selector"},
        {Capture({{"selector", "#a"}, {"size", "800x600"}}), "leave --size out"},
        {Capture({{"padding", "5"}}), "--padding is for --selector SELECTOR"},
        {Capture({{"selector", "#a"}, {"padding", "-1"}}),
         "--padding is a whole number of pixels from 0 to 10000, not \"-1\""},
        {Capture({{"selector", "#a"}, {"padding", "10001"}}), "from 0 to 10000"},
        {Capture({{"delay", "3600001"}}), "from 0 to 3600000"},
        {Capture({{"color-scheme", "auto"}}), "--color-scheme is light or dark, not \"auto\""},
        {Capture({{"color-scheme", ""}}), "--color-scheme is light or dark"},
        {hide_empty, "--hide needs a CSS selector"},
        {with_list("script", ""), "--script needs a file"},
        {with_list("header", "X-Token s3cret"), "--header is 'Name: value'"},
        {with_list("header", ": value"), "not \": value\""},
        {with_list("header", "X Token: a"), "--header is 'Name: value'"},
        {with_list("header", "X-A: line\r\nX-B: smuggled"), "--header is 'Name: value'"},
        {header_alone, "--header goes with --capture"},
        {with_list("cookie", "consent"), "--cookie is NAME=VALUE, as consent=yes, not \"consent\""},
        {with_list("cookie", "=yes"), "--cookie is NAME=VALUE"},
        {with_list("cookie", "a=b; c=d"), "--cookie is NAME=VALUE"},
        {Capture({{"cookies", ""}}), "--cookies needs a file"},
        {Capture({{"user-agent", " "}}), "--user-agent needs a text"},
        {style_alone, "--style goes with --capture"},
        {Capture({{"jobs", "0"}}), "1 to 64"},
        {Capture({{"jobs", "65"}}), "1 to 64"},
        {Capture({{"jobs", "2.0"}}), "1 to 64"},
        {Capture({{"wait-deferred", "-1"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "soon"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "nan"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "inf"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "3600.5"}}), "0 to 3600"},
        {Capture({{"wait-deferred", ""}}), "0 to 3600"},
        {Capture({{"output", ""}}), "--output needs a folder, a file or \"-\""},
        {Capture({{"output", "shot.png"}, {"type", "jpeg"}}),
         "--type jpeg contradicts the file name \"shot.png\", which is a png file"},
        {Capture({{"output", "shot.JPEG"}, {"type", "BMP"}}),
         "--type bmp contradicts the file name \"shot.JPEG\", which is a jpeg file"},
        {Capture({{"output", "shot.png"}}, {"a", "b"}),
         "--output \"shot.png\" takes one ADDRESS; for 2, give a folder: --output DIR"},
        {Capture({{"output", "-"}}, {"a", "b", "c"}), "for 3, give a folder: --output DIR"},
        {terminal_output, "standard output, which is a terminal here"},
        {overwrite_folder, "--overwrite is for --output FILE"},
        {overwrite_default, "--overwrite is for --output FILE"},
        {overwrite_out, "--overwrite is for --output FILE"},
        {overwrite_alone, "--overwrite goes with --capture"},
        {quiet_alone, "--quiet goes with --capture"},
        {window_session_alone, "--window-session goes with --capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_part);
        try {
            // The result is not used: each of these texts has to throw.
            ReadCommandLine(c.texts, kHome);
            // Not fatal, so one accepted text does not hide the cases after it.
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            // Usage errors share one number; only the description tells them apart.
            EXPECT_EQ(error.Number(), error_number::kInvalidValue);
            // Compares a part of the message, so the wording around it can change while the advice
            // to the user stays pinned.
            EXPECT_NE(error.Description().find(c.message_part), std::string::npos)
                << error.Description();
        }
    }
}

}  // namespace
}  // namespace vistrel
