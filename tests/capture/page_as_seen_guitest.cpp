// The picture is the page as a reader sees it: viewport units at the window's height, fixed
// elements once, deferred images present, the article whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/first_screen_pages.h"
#include "support/gui/app_under_test.h"
#include "support/gui/gui_wait.h"

namespace vistrel {
namespace {

using testing::AppUnderTest;
using testing::DecodePicture;
using testing::TempDir;
using testing::WritePage;

std::uint32_t Rgb(const testing::DecodedPicture& p, int x, int y) {
    const std::uint8_t* px = p.Pixel(x, y);
    return (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
}

// An SVG picture of one colour, as a file beside the page.
std::string SolidSvg(const char* colour) {
    return std::string(
               "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'>"
               "<rect width='400' height='200' fill='") +
           colour + "'/></svg>";
}

TEST(PageAsSeenGuiTest, HeroBannerLazyImagesAndTheWholeArticle) {
    TempDir pages;
    WritePage(pages, "lazy.svg", SolidSvg("#00c000"));
    WritePage(pages, "scrolled.svg", SolidSvg("#c000c0"));
    std::string html =
        "<!doctype html><html><head><title>Article</title><style>"
        "html,body{margin:0;background:#fff}.hero{height:100vh;background:#203040}"
        ".banner{position:fixed;left:0;right:0;bottom:0;height:40px;background:#ff8000}"
        "p{height:400px;margin:0}img{display:block;width:400px;height:200px}"
        ".end{height:100px;background:#0000ff}</style></head><body>"
        "<div class=hero></div><div class=banner></div>";
    for (int i = 0; i < 50; ++i) html += "<p>paragraph " + std::to_string(i) + "</p>";
    html += "<img id=lazy loading=lazy src='lazy.svg'>";
    for (int i = 0; i < 10; ++i) html += "<p>more</p>";
    // A picture that a script loads only once it has come into view.
    html +=
        "<img id=scrolled data-src='scrolled.svg'>"
        "<script>new IntersectionObserver((entries, o) => entries.forEach(e => {"
        "if (e.isIntersecting) { e.target.src = e.target.dataset.src; o.disconnect(); }}))"
        ".observe(document.getElementById('scrolled'));</script>"
        "<div class=end></div></body></html>";

    AppUnderTest app;
    app.Start();
    ASSERT_TRUE(app.Load(WritePage(pages, "article.html", html), "Article"));
    app.form().Check1.SetValue(1);
    app.Snapshot();
    ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;

    const auto picture = DecodePicture(app.UserFolder() + "/Article.BMP");
    ASSERT_TRUE(picture);
    const int view_height = static_cast<int>(app.browser().Height());
    const int hero_and_text = view_height + 50 * 400;
    EXPECT_EQ(picture->height, hero_and_text + 200 + 10 * 400 + 200 + 100);

    // The hero keeps the window's height; the banner shows once, at the foot of the first screen.
    EXPECT_EQ(Rgb(*picture, 300, view_height / 2), 0x203040u);
    EXPECT_EQ(Rgb(*picture, 300, view_height - 20), 0xFF8000u);
    EXPECT_EQ(Rgb(*picture, 300, view_height + 20), 0xFFFFFFu);
    EXPECT_NE(Rgb(*picture, 300, picture->height - 150), 0xFF8000u);
    // Both deferred pictures arrived, and the article's end is in the picture.
    EXPECT_EQ(Rgb(*picture, 200, hero_and_text + 100), 0x00C000u);
    EXPECT_EQ(Rgb(*picture, 200, hero_and_text + 200 + 4000 + 100), 0xC000C0u);
    EXPECT_EQ(Rgb(*picture, 300, picture->height - 50), 0x0000FFu);
}

// What the whole-document drawing changes in a page for its own purposes changes nothing of
// what it shows: each page's first screen is the view drawn at its own size, pixel for pixel.
TEST(PageAsSeenGuiTest, TheWholeDocumentsFirstScreenIsTheViewAtItsOwnSize) {
    TempDir pages;
    for (const auto& [name, content] : testing::FirstScreenPageFiles()) {
        WritePage(pages, name, content);
    }
    AppUnderTest app;
    app.Start();
    app.form().Check1.SetValue(1);
    const auto reader = [](const testing::DecodedPicture& picture) {
        return [&picture](int x, int y) { return Rgb(picture, x, y); };
    };
    for (const testing::FirstScreenPage& page : testing::FirstScreenPages()) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(
            app.Load(WritePage(pages, page.name + ".html", testing::PageHtml(page)), page.name));
        const int width = static_cast<int>(app.browser().Width());
        const int height = static_cast<int>(app.browser().Height());
        app.form().Check2.SetValue(0);
        app.Snapshot();
        ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
        const std::vector<std::string> before = testing::FolderEntries(app.UserFolder());
        app.SnapshotAtSize(std::to_string(width), std::to_string(height));
        ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
        std::vector<std::string> added;
        std::ranges::set_difference(testing::FolderEntries(app.UserFolder()), before,
                                    std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u);

        const auto drawn = DecodePicture(app.UserFolder() + "/" + page.name + ".BMP");
        const auto seen = DecodePicture(app.UserFolder() + "/" + added[0]);
        ASSERT_TRUE(drawn && seen);
        ASSERT_EQ(seen->width, width);
        ASSERT_EQ(seen->height, height);
        EXPECT_EQ(drawn->width, width);
        if (page.document_height >= 0) {
            EXPECT_EQ(drawn->height, page.document_height > 0 ? page.document_height : height);
        }
        EXPECT_EQ(testing::UnexpectedPixels(page.first_screen, reader(*seen), width, height), "");
        EXPECT_EQ(testing::Differences(reader(*seen), reader(*drawn), std::min(width, drawn->width),
                                       std::min(height, drawn->height)),
                  "");
        EXPECT_EQ(
            testing::UnexpectedPixels(page.beyond, reader(*drawn), drawn->width, drawn->height),
            "");
    }
}

}  // namespace
}  // namespace vistrel
