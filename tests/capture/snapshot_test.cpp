// The snapshot as an object of its own: a request in, a result out, over a fake browser and a
// storage that records what it is asked.
#include "capture/snapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/surface.h"
#include "support/fake_browser.h"

namespace vistrel {
namespace {

using testing::FakeBrowser;

// Keeps everything in memory: Save either throws the prepared error or records the call, so a test
// reads from `saved` what would have reached the disk.
class RecordingStorage : public SnapshotStorage {
public:
    bool FolderExists(const std::string&) override { return true; }
    std::optional<std::uint64_t> AvailableMemory() override { return memory; }
    // The counter comes back one higher but is not part of the name, so two snapshots of the same
    // title get the same path here. With 4 passed in, the caller is handed 5.
    OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                          const std::string& extension, std::int16_t counter) override {
        return OutputName{folder + cleaned_title + extension,
                          static_cast<std::int16_t>(counter + 1)};
    }
    void Save(const std::string& path, const Surface& picture, std::int32_t width,
              std::int32_t height, std::uint8_t) override {
        // Thrown before the record is made, so a failed save leaves no trace in `saved`.
        if (failure) throw *failure;
        saved.push_back(Saved{path, picture.Width(), picture.Height(), width, height});
    }

    // The surface's own size is kept apart from the size to write, because cutting off the scroll
    // bar makes the two differ.
    struct Saved {
        std::string path;
        int surface_width, surface_height, width, height;
    };
    // Empty unless a test sets it. The tests that expect a picture leave it empty, so an unknown
    // amount of memory must not lead to a refusal.
    std::optional<std::uint64_t> memory;
    std::optional<AppError> failure;
    std::vector<Saved> saved;
};

class TakeSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        browser.Move(7, 79, 783, 489);
        browser.document = ScrollSize{1200, 3000};
        // The colon makes the title cleaning visible: the saved name has to read "Page_ one".
        browser.title = "Page: one";
        request.folder = "/pictures/";
        // A pointer into the table of formats, not a copy. This entry is the one that gives the
        // ".PNG" ending expected below.
        request.format = &kPictureFormats[2];
        request.name_counter = 4;
    }

    FakeBrowser browser;
    RecordingStorage storage;
    SnapshotRequest request;
};

TEST_F(TakeSnapshotTest, TheWholeDocumentAsItStandsAfterItsDeferredContent) {
    // The document grows by 500 rows once its deferred content is in, so a picture sized from the
    // first reading would be cut short.
    browser.document_after_deferred = ScrollSize{1200, 3500};
    std::vector<std::pair<int, int>> sizes_read;
    int drawing_hooks = 0;
    SnapshotHooks hooks;
    hooks.document_size_read = [&](PictureSize size) {
        sizes_read.emplace_back(size.width, size.height);
    };
    hooks.drawing = [&] { ++drawing_hooks; };

    const SnapshotResult result = TakeSnapshot(browser, storage, request, hooks);

    ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
    EXPECT_EQ(result.path, "/pictures/Page_ one.PNG");
    EXPECT_EQ(result.next_name_counter, 5);
    ASSERT_TRUE(result.size);
    EXPECT_EQ(result.size->height, 3500);
    // One reading before the deferred content and one after it, in that order; the hook sees both,
    // while the picture uses the second.
    EXPECT_EQ(sizes_read, (std::vector<std::pair<int, int>>{{1200, 3000}, {1200, 3500}}));
    EXPECT_EQ(drawing_hooks, 1);
    ASSERT_EQ(browser.drawings.size(), 1u);
    EXPECT_TRUE(browser.drawings[0].whole_document);
    ASSERT_EQ(storage.saved.size(), 1u);
    // Both the surface and the rectangle written must have the new height, since either one alone
    // could still hold the old 3000.
    EXPECT_EQ(storage.saved[0].surface_height, 3500);
    EXPECT_EQ(storage.saved[0].height, 3500);
}

TEST_F(TakeSnapshotTest, ATypedSizeLaysTheViewOutAndLosesTheScrollBar) {
    request.typed_size = PictureSize{1024, 768};
    // Taken off the written width, not off the layout: the view is drawn at 1024 and 1024 - 17 =
    // 1007 columns are saved.
    request.scroll_bar_width = 17;
    const SnapshotResult result = TakeSnapshot(browser, storage, request);
    ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
    ASSERT_EQ(browser.drawings.size(), 1u);
    EXPECT_FALSE(browser.drawings[0].whole_document);
    EXPECT_EQ(browser.drawings[0].view_width, 1024);
    EXPECT_EQ(browser.drawings[0].view_height, 768);
    ASSERT_EQ(storage.saved.size(), 1u);
    EXPECT_EQ(storage.saved[0].width, 1024 - 17);

    // The same request runs again with one flag changed, so the width going from 1007 to 1024 is
    // due to that flag. The first picture is still in `saved`, hence back().
    request.keep_scroll_bar = true;
    ASSERT_TRUE(TakeSnapshot(browser, storage, request).Succeeded());
    EXPECT_EQ(storage.saved.back().width, 1024);
}

TEST_F(TakeSnapshotTest, APictureThisMachineCannotHoldIsRefusedBeforeTheViewIsTouched) {
    // The document of 1200 x 3000 pixels takes 14,400,000 bytes at four bytes a pixel, far beyond
    // this million.
    storage.memory = 1'000'000;
    bool drawing_hook = false;
    SnapshotHooks hooks;
    hooks.drawing = [&] { drawing_hook = true; };
    const SnapshotResult result = TakeSnapshot(browser, storage, request, hooks);
    ASSERT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failure->Number(), error_number::kOutOfMemory);
    EXPECT_FALSE(drawing_hook);
    EXPECT_TRUE(browser.drawings.empty());
    // The refusal rests on the first size reading, before any wait for deferred content.
    EXPECT_TRUE(browser.deferred_waits.empty());
    // A snapshot that fails hands back the counter it was given, so no number is used up.
    EXPECT_EQ(result.next_name_counter, 4);
}

TEST_F(TakeSnapshotTest, FailuresComeBackWithTheirNumberDescriptionAndCause) {
    storage.failure = AppError(error_number::kImageNotSaved, "Can not save BMP image.:0",
                               "No space left on device: /pictures/Page_ one.PNG");
    SnapshotResult result = TakeSnapshot(browser, storage, request);
    ASSERT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failure->Number(), 5);
    EXPECT_EQ(result.failure->Description(), "Can not save BMP image.:0");
    EXPECT_EQ(result.failure->Cause(), "No space left on device: /pictures/Page_ one.PNG");
    // ChooseName had already produced a path when Save threw; the result must not pass it on as if
    // a file were there.
    EXPECT_TRUE(result.path.empty());
    EXPECT_EQ(result.next_name_counter, 4);

    // Cleared so that the second failure can come from the drawing alone.
    storage.failure.reset();
    browser.draw_outcome = DrawFailed(DrawFailure::kLayoutTimeout, "the web process is busy");
    result = TakeSnapshot(browser, storage, request);
    ASSERT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failure->Number(), error_number::kOperationFailed);
    // The description depends on the kind of failure alone; the words given as second argument
    // travel separately, as the cause.
    EXPECT_EQ(result.failure->Description(), DrawFailed(DrawFailure::kLayoutTimeout).description);
    EXPECT_EQ(result.failure->Cause(), "the web process is busy");
    // Covers both attempts: the first threw before recording, and the second failed while drawing.
    EXPECT_TRUE(storage.saved.empty());
}

}  // namespace
}  // namespace vistrel
