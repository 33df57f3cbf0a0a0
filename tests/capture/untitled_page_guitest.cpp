// Pages without a usable title, loaded in the real window and engine: every picture gets a name
// the user can see.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/gui/app_under_test.h"
#include "support/http_server.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::AppUnderTest;
using testing::HttpServer;
using testing::TempDir;
using testing::WritePage;

struct UntitledPage {
    const char* label;
    std::string address;
    std::string title;  // as the engine gives it
    std::string picture;
};

TEST(UntitledPageGuiTest, PicturesOfPagesWithoutAUsableTitleAreNotHidden) {
    HttpServer server;
    server.Serve("/no-title.html", "<!doctype html><p>no title at all");
    server.Serve("/spaces.html", "<!doctype html><title>   </title><p>spaces");
    server.Serve("/dots.html", "<!doctype html><title>..</title><p>dots");
    std::string refused;
    {
        HttpServer closed;  // its port is free again once it is gone
        refused = closed.Url("/gone.html");
    }
    TempDir pages;
    const std::string local =
        WritePage(pages, "notes.html", "<!doctype html><title>.hidden</title><p>local");

    // In the order taken: the counter goes on from one host's picture to the next.
    const std::vector<UntitledPage> cases = {
        {"no title", server.Url("/no-title.html"), "", "127.0.0.1.BMP"},
        {"only spaces", server.Url("/spaces.html"), "", "127.0.0.1 (1).BMP"},
        {"two dots", server.Url("/dots.html"), "..", "127.0.0.1 (2).BMP"},
        {"engine error page", refused, "", "127.0.0.1 (3).BMP"},
        {"local file titled .hidden", local, ".hidden", "notes.html.BMP"},
        {"data: page", "data:text/html,<p>inline page", "", "Untitled.BMP"},
    };
    AppUnderTest app;
    app.Start();
    for (const UntitledPage& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(app.Load(c.address, c.title)) << "the page did not load";
        app.messages.clear();
        app.Snapshot();
        ASSERT_TRUE(app.messages.empty()) << app.messages.front().text;
        const std::string path = app.UserFolder() + "/" + c.picture;
        const auto picture = testing::DecodePicture(path);
        EXPECT_TRUE(picture) << path;
    }
    for (const auto& entry : fs::directory_iterator(app.UserFolder())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

}  // namespace
}  // namespace vistrel
