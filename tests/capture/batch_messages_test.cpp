/*
 * Checks the texts and limits a capture run from the command line reports. Errors raised with the
 * window's wording pass through FailureReason, which puts option names in place of controls and
 * joins a cause to the description. Titles and addresses are made printable or sorted out by
 * scheme, and the widest drawable width is held against EngineCanDraw, so that advice and limit
 * agree.
 */
#include "capture/batch_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "base/picture_limits.h"
#include "browsing/draw_outcome.h"
#include "capture/picture_size.h"

namespace vistrel {
namespace {

TEST(BatchMessagesTest, ControlCharactersAreEscapedAndTheRestKept) {
    // The backslash is doubled so that a title holding a backslash and an n differs from one
    // holding a line break. The NUL case gives its length, since the literal would otherwise end
    // at the NUL, and the C1 literal is split so that the 2 is not read as part of the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"Plain title.PNG", "Plain title.PNG"},
        {"Tab\there", "Tab\\there"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"del\x7f", "del\\x7f"},
        {"C1 \xc2\x9b"
         "2J",
         "C1 \\u009b2J"},
        {"back\\slash", "back\\\\slash"},
        // Other UTF-8, the no-break space next to the C1 range among it, is text.
        {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94 \xf0\x9f\x93\xb7",
         "caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94 \xf0\x9f\x93\xb7"},
        // A lone lead byte at the end stays as it is.
        {"end\xc2", "end\xc2"},
    };
    for (const auto& [text, printable] : cases) {
        EXPECT_EQ(PrintableText(text), printable) << text;
    }
}

// The window's messages that name its controls or buttons, as they are made, read in the
// options' words.
TEST(BatchMessagesTest, WindowMessagesSpeakOfOptions) {
    // Gives the reason for a refused size; "accepted" holds none of the wanted words, so a missing
    // refusal fails below.
    const auto refusal = [](PictureSize size, std::int32_t width, bool custom) {
        try {
            CheckPictureLimits(size, width, std::nullopt, std::nullopt, custom, 4);
        } catch (const AppError& error) {
            return FailureReason(error);
        }
        return std::string("accepted");
    };
    // 1200 x 500,000 pixels of 4 bytes are 2,400,000,000 bytes, over the 2 GiB limit.
    const std::string too_large = refusal({1200, 500'000}, 1200, false);
    const std::string typed_too_large = refusal({40'000, 40'000}, 40'000, true);
    const std::string no_width = refusal({10, 100}, 0, true);
    const std::string not_responding =
        FailureReason(AppError(1, DrawFailed(DrawFailure::kNotResponding).description));
    struct Case {
        // A reference, so the strings above have to outlive the table.
        const std::string& text;
        const char* wanted;
    };
    const Case cases[] = {{too_large, "Give a narrower --width, or --size WxH for a part of it."},
                          {typed_too_large, "Give a smaller --size."},
                          {no_width, "give --keep-scroll-bar or a wider --size"},
                          {not_responding, "keep the browser engine busy."}};
    for (const Case& c : cases) {
        EXPECT_NE(c.text.find(c.wanted), std::string::npos) << c.text;
        // Finding the option's name is not enough: a message could name the option and still
        // mention a control.
        for (const char* window_word :
             {"Tick", "Custom Img Size", "Grab V.ScrollBar", "Press Go", "type a smaller"}) {
            EXPECT_EQ(c.text.find(window_word), std::string::npos) << c.text;
        }
    }
}

TEST(BatchMessagesTest, ReasonJoinsDescriptionAndCause) {
    // A description ending in a full stop takes the cause after a space; the next one, ending in a
    // digit, takes a colon first.
    EXPECT_EQ(FailureReason(AppError(1, "The page could not be loaded.", "Connection refused")),
              "The page could not be loaded. Connection refused");
    EXPECT_EQ(FailureReason(AppError(5, "Can not save image(GDI+ Error).:10", "No space")),
              "Can not save image(GDI+ Error).:10: No space");
    EXPECT_EQ(FailureReason(AppError(1, "Alone.")), "Alone.");
}

TEST(BatchMessagesTest, ScriptAddressesAreKnownInAnyCase) {
    // Spaces before the scheme and capitals in it make no difference.
    for (const char* address : {"javascript:alert(1)", "JavaScript:void(0)", "  javascript:x"}) {
        EXPECT_TRUE(IsScriptAddress(address)) << address;
    }
    // The word counts only at the start and with its colon.
    for (const char* address : {"example.org/javascript:", "https://javascript.info/", "java"}) {
        EXPECT_FALSE(IsScriptAddress(address)) << address;
    }
}

TEST(BatchMessagesTest, WidestDrawableWidthIsTheLastThatFits) {
    struct Case {
        std::int32_t height;
        std::int32_t scale;
    };
    // The scale multiplies both sides: 2,000,000 at 3 leaves room for 89 device pixels across,
    // which makes a width of 29.
    for (const Case c : {Case{500'000, 1}, Case{500'000, 2}, Case{3, 1}, Case{2'000'000, 3}}) {
        const std::int32_t width = WidestDrawableWidth(c.height, c.scale);
        SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.scale));
        ASSERT_GT(width, 0);
        EXPECT_TRUE(EngineCanDraw(std::int64_t{width} * c.scale, std::int64_t{c.height} * c.scale));
        // One pixel more has to fail, or the width would be drawable but not the widest.
        EXPECT_FALSE(
            EngineCanDraw(std::int64_t{width + 1} * c.scale, std::int64_t{c.height} * c.scale));
    }
    // 1073 x 500,000 x 4 is 2,146,000,000 bytes; 1074 would give 2,148,000,000, past
    // 2,147,483,648.
    EXPECT_EQ(WidestDrawableWidth(500'000, 1), 1073);
    // Taller than the engine draws even one pixel wide.
    EXPECT_EQ(WidestDrawableWidth(600'000'000, 1), 0);
    // A height of 0 has no drawable width and must not end in a division by zero.
    EXPECT_EQ(WidestDrawableWidth(0, 1), 0);
}

}  // namespace
}  // namespace vistrel
