// A page that outlives its bounds fails as overdue, its failure line says so, and the batch goes
// on with the next page. The bound is made short here; the page's own bounds are longer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/batch_watchdog.h"
#include "app/capture_batch.h"
#include "support/decoded_picture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::HttpServer;
using testing::TempDir;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, read);
    }
    return text;
}

class OverduePageGuiTest : public ::testing::Test {
protected:
    ~OverduePageGuiTest() override { batch_watchdog_seams::SetPageBound(std::nullopt); }
};

TEST_F(OverduePageGuiTest, APageThatOutlivesItsBoundFailsAndTheNextIsWritten) {
    HttpServer server;
    // The load of this one would wait for its whole bound (30 s) before giving up.
    HttpServer::Response never;
    never.stall = true;
    server.Serve("/never.html", never);
    server.Serve("/next.html", "<!doctype html><title>Next</title><p>next");
    TempDir pictures;
    CaptureOptions options;
    options.addresses = {server.Url("/never.html"), server.Url("/next.html")};
    options.output_folder = pictures.Path().string();
    options.default_output_folder = false;
    options.format = PictureFormat::kPng;
    batch_watchdog_seams::SetPageBound(std::chrono::seconds(3));

    const FilePtr out(std::tmpfile());
    const FilePtr err(std::tmpfile());
    ASSERT_TRUE(out && err);
    const auto start = std::chrono::steady_clock::now();
    const int status = RunCaptureBatch(options, out.get(), err.get());
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(status, 1);
    const std::string errors = Contents(err.get());
    EXPECT_NE(errors.find("vistrel: " + server.Url("/never.html") +
                          ": The page did not finish within 3 seconds.\n"),
              std::string::npos)
        << errors;
    const std::string written = Contents(out.get());
    EXPECT_EQ(written.rfind(server.Url("/next.html") + "\t" + pictures.File("Next.PNG") + "\t", 0),
              0u)
        << written;
    EXPECT_TRUE(testing::DecodePicture(pictures.File("Next.PNG")));
    EXPECT_EQ(testing::FolderEntries(pictures.Path().string()),
              std::vector<std::string>{"Next.PNG"});
    // Ended by its bound, not by the load's.
    EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
}  // namespace vistrel
