// The snapshot as an object of its own: a request in, a result out, over a fake browser and a
// storage that records what it is asked.
#include "capture/snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/surface.h"
#include "support/dispatch.h"
#include "support/fake_browser.h"
#include "support/task_runner.h"
#include "system/async_wait.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeBrowser;
using testing::RunTask;

// Checks the whole course of TakeSnapshot, from sizing the page through drawing to naming and
// saving the file, including refusals, failures and destruction halfway. A test sets up the
// request and the fake browser, runs the task, then compares the result with the drawings the
// browser noted and the saves noted here. Naming is predictable: the parts are joined and the
// counter goes up by one, so expected paths can be written out. The fixture's members last for one
// test, so cases looped over inside a test share them, and earlier saves stay in the list unless
// cleared.
class RecordingStorage : public SnapshotStorage {
public:
    std::optional<std::uint64_t> AvailableMemory() override { return memory; }
    OutputName ChooseName(const std::string& folder, const std::string& cleaned_title,
                          const std::string& extension, std::int16_t counter) override {
        return OutputName{folder + cleaned_title + extension,
                          static_cast<std::int16_t>(counter + 1)};
    }
    // A set failure is thrown before anything is noted, so a failed save leaves no entry. The last
    // argument is ignored, so no test here can tell what value was passed for it.
    void Save(std::optional<PictureFormat> format, const FileTarget& target, const Surface& picture,
              std::int32_t width, std::int32_t height, std::uint8_t) override {
        if (failure) throw *failure;
        // The size of the surface and the size asked of the writer are kept apart, because the
        // writer may be told to use less than the surface holds. The first four bytes of row 0 are
        // read as one pixel, so the surface must not be empty.
        saved.push_back(Saved{target.path, format, picture.Width(), picture.Height(), width, height,
                              reinterpret_cast<const std::uint32_t*>(picture.Row(0))[0]});
    }

    struct Saved {
        std::string path;
        std::optional<PictureFormat> format;
        int surface_width, surface_height, width, height;
        std::uint32_t top_left;
    };
    // Empty unless a test sets it, so the other tests run with the amount of memory unknown.
    std::optional<std::uint64_t> memory;
    // Stays set after it is thrown, so each later save fails too until a test resets it.
    std::optional<AppError> failure;
    std::vector<Saved> saved;
};

class TakeSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        browser.Move(7, 79, 783, 489);
        browser.document = ScrollSize{1200, 3000};
        // The colon must not reach the file name: the expected paths have "Page_ one", and
        // ChooseName above does no cleaning itself, so the snapshot has to.
        browser.title = "Page: one";
        request.folder = "/pictures/";
        request.format = PictureFormat::kPng;
        // A success must hand back 5 and a failure 4, which shows whether a name was used up.
        request.name_counter = 4;
    }

    FakeBrowser browser;
    RecordingStorage storage;
    SnapshotRequest request;
};

TEST_F(TakeSnapshotTest, TheWholeDocumentAsItStandsAfterItsDeferredContent) {
    // The document grows by 500 rows while its deferred content loads, so a snapshot that kept its
    // first reading would come out 3000 high.
    browser.document_after_deferred = ScrollSize{1200, 3500};
    std::vector<std::pair<int, int>> sizes_read;
    int drawing_hooks = 0;
    SnapshotHooks hooks;
    hooks.document_size_read = [&](PictureSize size) {
        sizes_read.emplace_back(size.width, size.height);
    };
    hooks.drawing = [&] { ++drawing_hooks; };

    const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request, hooks));

    // The streamed text is evaluated only when the assertion fails, so the failure is not
    // dereferenced after a success.
    ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
    EXPECT_EQ(result.path, "/pictures/Page_ one.PNG");
    EXPECT_EQ(result.next_name_counter, 5);
    ASSERT_TRUE(result.size);
    EXPECT_EQ(result.size->height, 3500);
    // One reading comes before the deferred content and one after it. Both must reach the hook, in
    // that order.
    EXPECT_EQ(sizes_read, (std::vector<std::pair<int, int>>{{1200, 3000}, {1200, 3500}}));
    EXPECT_EQ(drawing_hooks, 1);
    ASSERT_EQ(browser.drawings.size(), 1u);
    EXPECT_TRUE(browser.drawings[0].whole_document);
    ASSERT_EQ(storage.saved.size(), 1u);
    EXPECT_EQ(storage.saved[0].surface_height, 3500);
    EXPECT_EQ(storage.saved[0].height, 3500);
}

// A page that undid its grown scroller is written at the size the engine drew, and says so.
// The request's format reaches the writer as it is, and the name takes its extension from it;
// a title that looks like another type's file name changes neither.
TEST_F(TakeSnapshotTest, TheFormatGoesToTheWriterAsGivenAndNamesTheFile) {
    browser.title = "shot.png";
    const std::vector<std::pair<std::optional<PictureFormat>, std::string>> cases = {
        {PictureFormat::kBmp, "/pictures/shot.png.BMP"},
        {PictureFormat::kJpeg, "/pictures/shot.png.JPG"},
        {PictureFormat::kPng, "/pictures/shot.png.PNG"},
        {std::nullopt, "/pictures/shot.png"},
    };
    for (const auto& [format, path] : cases) {
        // Without this the count of one below would hold only for the first case.
        storage.saved.clear();
        request.format = format;
        const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request));
        ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
        ASSERT_EQ(storage.saved.size(), 1u);
        EXPECT_EQ(storage.saved[0].path, path);
        EXPECT_EQ(storage.saved[0].format, format);
    }
}

// The engine may draw less than the document's measured height. At scale 2 a drawing 1601 device
// pixels high gives 800 CSS pixels, the half pixel dropped, and 800 * 2 = 1600 rows are written
// out of it.
TEST_F(TakeSnapshotTest, ADrawingOfThePageAsItStoodGivesThePicturesSizeAndTheNote) {
    struct Case {
        std::int32_t scale;
        ScrollSize drawn;  // device pixels
        PictureSize size;  // CSS pixels
    };
    const std::vector<Case> cases = {{1, {1200, 800}, {1200, 800}}, {2, {2400, 1601}, {1200, 800}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        browser.scale_factor = c.scale;
        browser.drawn_as_it_stood = c.drawn;
        browser.document = ScrollSize{1200, 20000};
        std::vector<int> heights_read;
        SnapshotHooks hooks;
        hooks.document_size_read = [&](PictureSize size) { heights_read.push_back(size.height); };
        const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request, hooks));
        ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
        ASSERT_TRUE(result.size);
        EXPECT_EQ(result.size->width, c.size.width);
        EXPECT_EQ(result.size->height, c.size.height);
        // The first two readings are of the document, before and after its deferred content. The
        // third is the height found from the drawing itself, here 800.
        EXPECT_EQ(heights_read, (std::vector<int>{20000, 20000, c.size.height}));
        EXPECT_TRUE(result.missing.scrolling_content_cut);
        EXPECT_TRUE(result.missing.Any());
        ASSERT_FALSE(storage.saved.empty());
        EXPECT_EQ(storage.saved.back().width, c.size.width * c.scale);
        EXPECT_EQ(storage.saved.back().height, c.size.height * c.scale);
        // Rounding up instead would ask for 1602 rows of a 1601-row drawing, and a writer would
        // read past its end.
        EXPECT_LE(storage.saved.back().height, storage.saved.back().surface_height);
    }
    // A drawing of the view is never cut.
    request.typed_size = PictureSize{1024, 768};
    const SnapshotResult typed = RunTask(TakeSnapshot(browser, storage, request));
    ASSERT_TRUE(typed.Succeeded());
    EXPECT_FALSE(typed.missing.scrolling_content_cut);
    EXPECT_EQ(storage.saved.back().height, 768 * 2);
}

// One element is cut from the whole document's drawing at its box and padding, in device
// pixels, its edges rounded outwards and kept to the drawing.
TEST_F(TakeSnapshotTest, OneElementIsCutFromTheDrawingAtItsBox) {
    struct Case {
        const char* name;
        ElementBox box;
        std::int32_t padding;
        std::int32_t scale;
        int x, y, width, height;  // device pixels of the drawing
    };
    using State = ElementBox::State;
    // Box and padding are in CSS pixels and are scaled before rounding. Doubled: (10.5 - 2) * 2 =
    // 17 across and (30 + 2 * 2) * 2 = 68 wide. Rounded outwards: 10.5 to 40.5 becomes 10 to 41,
    // so 31 wide. An edge at 9.999 counts as 10, since plain flooring would add a column. Kept to
    // the drawing: rows 2985 to 3095 end at 3000, which leaves 15.
    const std::vector<Case> cases = {
        {"whole pixels", {State::kFound, 10, 20, 30, 40}, 0, 1, 10, 20, 30, 40},
        {"padding around", {State::kFound, 10, 20, 30, 40}, 4, 1, 6, 16, 38, 48},
        {"fractions rounded outwards", {State::kFound, 10.5, 20.25, 30, 40}, 0, 1, 10, 20, 31, 41},
        {"a layout unit off a whole pixel",
         {State::kFound, 9.999, 20, 30.001, 40},
         0,
         1,
         10,
         20,
         30,
         40},
        {"at twice the pixels", {State::kFound, 10.5, 20, 30, 40}, 2, 2, 17, 36, 68, 88},
        {"kept to the drawing", {State::kFound, -20, 2990, 1300, 100}, 5, 1, 0, 2985, 1200, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.scale_factor = c.scale;
        browser.element_drawn = c.box;
        request.element = "#chart";
        request.padding = c.padding;
        const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request));
        ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
        EXPECT_EQ(browser.drawn_elements.back(), "#chart");
        ASSERT_TRUE(result.file_size);
        EXPECT_EQ(result.file_size->width, c.width);
        EXPECT_EQ(result.file_size->height, c.height);
        const RecordingStorage::Saved& saved = storage.saved.back();
        EXPECT_EQ(saved.width, c.width);
        EXPECT_EQ(saved.height, c.height);
        // Width and height alone would also fit a cut from the wrong place. The first pixel,
        // compared with the fake's pattern at the expected corner, proves the position.
        EXPECT_EQ(saved.top_left, FakeBrowser::PatternAt(c.x, c.y));
    }
}

TEST_F(TakeSnapshotTest, AnElementThatIsNotThereIsAFailureNamingItsSelector) {
    using State = ElementBox::State;
    request.element = "main > .chart";
    // The element is looked up twice: `now` is the answer before the drawing and `drawn` the one
    // that comes with it, so an element can pass the first check and still fail the second.
    struct Case {
        State now;
        ElementBox drawn;
        const char* message;
    };
    const std::vector<Case> cases = {
        {State::kMissing, {}, "--selector \"main > .chart\": no element of the page matched it."},
        {State::kEmpty, {}, "--selector \"main > .chart\": the element it matched has no size."},
        {State::kInvalid, {}, "--selector \"main > .chart\": not a CSS selector."},
        {State::kNoAnswer, {}, "the page did not tell where the element is."},
        // Gone by the time of the drawing, or drawn off the document.
        {State::kFound, {State::kMissing}, "no element of the page matched it."},
        {State::kFound, {State::kFound, 5000, 10, 10, 10}, "lies outside the drawing of the page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        browser.element_now = c.now;
        browser.element_drawn = c.drawn;
        // The list of drawings grows from case to case, so the check below compares with the count
        // before this run.
        const std::size_t drawings = browser.drawings.size();
        const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request));
        ASSERT_FALSE(result.Succeeded());
        EXPECT_NE(result.failure->Description().find(c.message), std::string::npos)
            << result.failure->Description();
        // Not there before the drawing: nothing is drawn for it.
        EXPECT_EQ(browser.drawings.size(), drawings + (c.now == State::kFound ? 1 : 0));
        EXPECT_TRUE(storage.saved.empty());
    }
}

TEST_F(TakeSnapshotTest, ATypedSizeLaysTheViewOutAndLosesTheScrollBar) {
    request.typed_size = PictureSize{1024, 768};
    request.scroll_bar_width = 17;
    const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request));
    ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
    ASSERT_EQ(browser.drawings.size(), 1u);
    EXPECT_FALSE(browser.drawings[0].whole_document);
    EXPECT_EQ(browser.drawings[0].view_width, 1024);
    EXPECT_EQ(browser.drawings[0].view_height, 768);
    ASSERT_EQ(storage.saved.size(), 1u);
    // The view is still laid out at the full 1024 and the bar's 17 columns are left out only in
    // the saved picture, giving 1007.
    EXPECT_EQ(storage.saved[0].width, 1024 - 17);

    request.keep_scroll_bar = true;
    ASSERT_TRUE(RunTask(TakeSnapshot(browser, storage, request)).Succeeded());
    EXPECT_EQ(storage.saved.back().width, 1024);
}

TEST_F(TakeSnapshotTest, APictureThisMachineCannotHoldIsRefusedBeforeTheViewIsTouched) {
    // The 1200 x 3000 document needs 14,400,000 bytes at four bytes a pixel, far above this.
    storage.memory = 1'000'000;
    bool drawing_hook = false;
    SnapshotHooks hooks;
    hooks.drawing = [&] { drawing_hook = true; };
    const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request, hooks));
    ASSERT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failure->Number(), error_number::kOutOfMemory);
    EXPECT_FALSE(drawing_hook);
    EXPECT_TRUE(browser.drawings.empty());
    // The refusal must come even before the wait for deferred content, from the first size reading
    // alone.
    EXPECT_TRUE(browser.deferred_waits.empty());
    EXPECT_EQ(result.next_name_counter, 4);
}

TEST_F(TakeSnapshotTest, FailuresComeBackWithTheirNumberDescriptionAndCause) {
    storage.failure = AppError(error_number::kImageNotSaved, "Can not save BMP image.:0",
                               "No space left on device: /pictures/Page_ one.PNG");
    SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request));
    ASSERT_FALSE(result.Succeeded());
    // The literal pins the value behind the constant, so renumbering it fails here.
    EXPECT_EQ(result.failure->Number(), 5);
    EXPECT_EQ(result.failure->Description(), "Can not save BMP image.:0");
    EXPECT_EQ(result.failure->Cause(), "No space left on device: /pictures/Page_ one.PNG");
    // The name was already chosen when the save failed, yet neither it nor the raised counter may
    // come back.
    EXPECT_TRUE(result.path.empty());
    EXPECT_EQ(result.next_name_counter, 4);

    // With the failure still set, a save would throw without being noted, and the empty list at
    // the end would prove nothing.
    storage.failure.reset();
    browser.draw_outcome = DrawFailed(DrawFailure::kLayoutTimeout, "the web process is busy");
    result = RunTask(TakeSnapshot(browser, storage, request));
    ASSERT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failure->Number(), error_number::kOperationFailed);
    // The engine's detail must not leak into the description: it equals the one made without any
    // detail, and the detail appears as the cause.
    EXPECT_EQ(result.failure->Description(), DrawFailed(DrawFailure::kLayoutTimeout).description);
    EXPECT_EQ(result.failure->Cause(), "the web process is busy");
    EXPECT_TRUE(storage.saved.empty());
}

// Over an engine whose every step completes later, and a window that writes on a thread: each
// step waits for the one before it, and the window's hooks come in the order of the steps.
TEST_F(TakeSnapshotTest, EachStepWaitsForTheEnginesAnswerBeforeTheNext) {
    browser.answer_after = 20ms;
    browser.document_after_deferred = ScrollSize{1200, 3500};
    std::vector<std::string> seen;
    SnapshotHooks hooks;
    hooks.document_size_read = [&](PictureSize size) {
        seen.push_back("size " + std::to_string(size.height));
    };
    hooks.drawing = [&] { seen.emplace_back("drawing"); };
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // the hook has to outlive the task it returns.
    hooks.content_ready = [&]() -> Task<void> {
        seen.push_back("content ready, " + std::to_string(browser.drawings.size()) + " drawn");
        co_return;
    };
    const std::thread::id main_thread = std::this_thread::get_id();
    bool written_elsewhere = false;
    // The hook is handed the write and decides where it runs. The snapshot must wait for the
    // returned task, or it would report success before the file is there.
    hooks.writing = [&](std::function<void()> write) -> Task<void> {
        seen.push_back("writing, " + std::to_string(storage.saved.size()) + " saved");
        // Named first: GCC 12 destroys a lambda made inside an await expression twice.
        std::function<void()> work = [&, write = std::move(write)] {
            written_elsewhere = std::this_thread::get_id() != main_thread;
            write();
        };
        co_await OnThread(std::move(work));
        seen.push_back("written, " + std::to_string(storage.saved.size()) + " saved");
    };

    const SnapshotResult result = RunTask(TakeSnapshot(browser, storage, request, hooks));

    ASSERT_TRUE(result.Succeeded()) << result.failure->Description();
    // The counts inside the entries catch a step that starts too early: a drawing made before the
    // content was ready would read "1 drawn".
    EXPECT_EQ(seen,
              (std::vector<std::string>{"size 3000", "drawing", "content ready, 0 drawn",
                                        "size 3500", "writing, 0 saved", "written, 1 saved"}));
    EXPECT_TRUE(written_elsewhere);
    ASSERT_EQ(storage.saved.size(), 1u);
    EXPECT_EQ(storage.saved[0].height, 3500);
    EXPECT_EQ(result.path, "/pictures/Page_ one.PNG");
}

// Destroying the snapshot while it waits for the engine ends it there: nothing is drawn or
// written afterwards, and the engine's late answer resumes nothing.
TEST_F(TakeSnapshotTest, DestroyedWhileItWaitsItStopsThere) {
    browser.answer_after = 50ms;
    std::optional<SnapshotResult> result;
    // Owns the snapshot's task through its by-value parameter, so destroying this outer coroutine
    // destroys the snapshot suspended inside it.
    const auto into = [](Task<SnapshotResult> task,
                         std::optional<SnapshotResult>& out) -> Task<void> {
        out = co_await std::move(task);
    };
    bool ended = false;
    auto job = std::make_unique<Job>(into(TakeSnapshot(browser, storage, request), result),
                                     [&](std::exception_ptr) { ended = true; });
    // The snapshot must be suspended on the engine before it is destroyed, otherwise the test
    // would only cover a task that had not got that far.
    ASSERT_TRUE(testing::DispatchUntil([&] { return !browser.deferred_waits.empty(); }, 5s));
    EXPECT_TRUE(job->Running());
    job.reset();
    // Well beyond the 50 ms answer, so the late answer has had time to arrive and do harm if it
    // still could.
    testing::DispatchFor(300ms);
    // Destroying a job does not count as its end, so the completion callback must stay uncalled.
    EXPECT_FALSE(ended);
    EXPECT_FALSE(result);
    EXPECT_TRUE(browser.drawings.empty());
    EXPECT_TRUE(storage.saved.empty());
}

}  // namespace
}  // namespace vistrel
