/*
 * Checks how option texts, still unparsed strings, become a window, version or capture command.
 * The tests fill in the texts, mostly through one helper, and hand them to the reader with a fixed
 * home folder, so results do not depend on the machine. Good input is judged by the fields of the
 * resulting capture options; bad input must throw an error with the invalid-value number and a
 * message that tells the user what to change.
 */
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_error.h"

namespace vistrel {
namespace {

// Expected folders are built on this path, both for the default output folder and for a leading
// tilde.
constexpr const char* kHome = "/home/reader";

// Gives a valid capture request with one address unless told otherwise, so a case needs to name
// only the values it is about. Passing an empty address list tests the lack of one.
OptionTexts Capture(std::map<std::string, std::string> values,
                    std::vector<std::string> addresses = {"example.org"}) {
    OptionTexts texts;
    texts.capture = true;
    texts.values = std::move(values);
    texts.addresses = std::move(addresses);
    return texts;
}

TEST(CaptureOptionsTest, NothingGivenOpensTheWindow) {
    EXPECT_EQ(ReadCommandLine(OptionTexts{}, kHome).mode, CommandLine::Mode::kWindow);
}

TEST(CaptureOptionsTest, VersionWinsOverEverythingElse) {
    // The type is one that is refused on its own, so getting the version mode without an exception
    // shows that the version is decided before the values are checked.
    OptionTexts texts = Capture({{"type", "gif"}});
    texts.version = true;
    EXPECT_EQ(ReadCommandLine(texts, kHome).mode, CommandLine::Mode::kVersion);
}

TEST(CaptureOptionsTest, DefaultsAreTheUserFolderPngAndTheWholeDocumentAt1200) {
    // Two addresses, one relative and one with a space, must come through in order and exactly as
    // typed; turning them into URIs is not part of reading the command line.
    const CommandLine command = ReadCommandLine(Capture({}, {"a.html", "/tmp/b c.html"}), kHome);
    ASSERT_EQ(command.mode, CommandLine::Mode::kCapture);
    const CaptureOptions& options = command.capture;
    EXPECT_EQ(options.addresses, (std::vector<std::string>{"a.html", "/tmp/b c.html"}));
    EXPECT_EQ(options.output_folder, "/home/reader/Vistrel");
    // Tells a folder that was defaulted from one that was given, which the path alone could not
    // show if the user typed the same folder.
    EXPECT_TRUE(options.default_output_folder);
    EXPECT_EQ(options.extension, ".PNG");
    EXPECT_EQ(options.quality, 80);
    EXPECT_FALSE(options.size.has_value());
    EXPECT_EQ(options.width, 1200);
    EXPECT_FALSE(options.keep_scroll_bar);
    EXPECT_EQ(options.jobs, 1);
    EXPECT_EQ(options.wait_deferred, std::chrono::milliseconds(10'000));
}

// Good values and combinations, each checked at the field it sets.
TEST(CaptureOptionsTest, GoodValuesAreRead) {
    struct Case {
        std::map<std::string, std::string> values;
        bool keep_scroll_bar;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // options as its argument.
        void (*check)(const CaptureOptions&);
    };
    // Many values sit on the edge of what is accepted: quality 1 and 100, 64 jobs, waits of 0 and
    // 3600 seconds. Waits are typed in seconds and kept in milliseconds, so "2.5" becomes 2500.
    // Type names are matched without regard to case, and both spellings of JPEG give the same
    // extension.
    const Case cases[] = {
        {{{"type", "bmp"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.extension, ".BMP"); }},
        {{{"type", "PNG"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.extension, ".PNG"); }},
        {{{"type", "jpeg"}, {"quality", "1"}},
         false,
         [](const CaptureOptions& o) {
             EXPECT_EQ(o.extension, ".JPG");
             EXPECT_EQ(o.quality, 1);
         }},
        {{{"type", "jpg"}, {"quality", "100"}},
         false,
         [](const CaptureOptions& o) {
             EXPECT_EQ(o.extension, ".JPG");
             EXPECT_EQ(o.quality, 100);
         }},
        {{{"type", "JPEG"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.quality, 80); }},
        {{{"size", "800x600"}},
         true,
         [](const CaptureOptions& o) {
             // A failed assertion returns from this lambda only, which is enough to keep the lines
             // below from reading an empty size.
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
             // The largest 32-bit signed value is still accepted, and the capital X separates the
             // sides as the small one does.
             EXPECT_EQ(o.size->height, 2147483647);
         }},
        {{{"width", "1"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.width, 1); }},
        {{{"jobs", "64"}}, false, [](const CaptureOptions& o) { EXPECT_EQ(o.jobs, 64); }},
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
             // Only a tilde that stands alone or before a slash means the home folder; "~other/x"
             // and relative paths below stay as typed.
             EXPECT_EQ(o.output_folder, "/home/reader/Pictures/pages");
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
        // The trace names the first entry in key order, so a case with type and quality shows as
        // "quality=1". Every case needs at least one value, or this would read past an empty map.
        SCOPED_TRACE(c.values.begin()->first + "=" + c.values.begin()->second);
        const CommandLine command = ReadCommandLine(texts, kHome);
        // Stops at the first case with the wrong mode, since its capture options would mean
        // nothing to the check.
        ASSERT_EQ(command.mode, CommandLine::Mode::kCapture);
        c.check(command.capture);
    }
}

// Each usage error, with the part of its message that tells the user what to change.
TEST(CaptureOptionsTest, UsageErrorsAreRefusedWithWhatToChange) {
    struct Case {
        OptionTexts texts;
        const char* message_part;
    };
    // These three leave the capture flag unset, so an address, a valued option and a switch are
    // each refused for lack of it.
    OptionTexts address_alone;
    address_alone.addresses = {"example.org"};
    OptionTexts option_alone;
    option_alone.values = {{"type", "png"}};
    OptionTexts keep_alone;
    keep_alone.keep_scroll_bar = true;
    // Here capture is on but no size is given, so the refusal comes from the missing size and not
    // from the missing flag.
    OptionTexts keep_without_size = Capture({});
    keep_without_size.keep_scroll_bar = true;
    // Numbers are tried just outside their ranges, such as quality 0 and 101 or 65 jobs, and in
    // forms a lenient parser might let through: "2.0" jobs, a leading space, a third side, "nan"
    // and "inf". The width 2147483648 is one more than a 32-bit signed integer holds. Some values
    // are good in themselves and refused for their company, such as a quality with PNG or a width
    // beside a size.
    const Case cases[] = {
        {address_alone, "with --capture"},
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
        {Capture({{"type", "png"}, {"quality", "90"}}), "--quality is for --type jpeg"},
        {Capture({{"quality", "90"}}), "--quality is for --type jpeg"},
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
        {Capture({{"jobs", "0"}}), "1 to 64"},
        {Capture({{"jobs", "65"}}), "1 to 64"},
        {Capture({{"jobs", "2.0"}}), "1 to 64"},
        {Capture({{"wait-deferred", "-1"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "soon"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "nan"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "inf"}}), "0 to 3600"},
        {Capture({{"wait-deferred", "3600.5"}}), "0 to 3600"},
        {Capture({{"wait-deferred", ""}}), "0 to 3600"},
        {Capture({{"output", ""}}), "--output needs a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_part);
        try {
            ReadCommandLine(c.texts, kHome);
            // Reached only when nothing was thrown; without it, a wrongly accepted command line
            // would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error.Number(), error_number::kInvalidValue);
            // Only a part of the message is compared, so the wording around it may change as long
            // as the advice stays.
            EXPECT_NE(error.Description().find(c.message_part), std::string::npos)
                << error.Description();
        }
    }
}

}  // namespace
}  // namespace vistrel
