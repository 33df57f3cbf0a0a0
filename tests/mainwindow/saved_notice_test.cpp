// The desktop notice after a saved snapshot.
#include "mainwindow/saved_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

// Each row gives a path and the content counted as missing, and the whole body is compared, so
// order and punctuation are fixed: the folder line first, then counted items, then the reason
// nothing could be told, then the cut scrolling content.
TEST(SavedNoticeTest, NamesThePictureItsFolderAndWhatWasMissing) {
    struct Case {
        std::string path;
        MissingContent missing;
        std::string title;
        std::string body;
        std::string folder;
    };
    // Fields not named in a row keep their defaults, so {} stands for nothing missing and its body
    // is the folder line alone. Counts pick the noun's number (1 gives "1 image", 2 gives "2
    // images"), fonts has no count, and the last item is joined with "and".
    const std::vector<Case> cases = {
        {"/home/ann/Vistrel/Example Domain.BMP",
         {},
         "Saved Example Domain.BMP",
         "In /home/ann/Vistrel",
         "/home/ann/Vistrel"},
        {"/Example (3).PNG", {}, "Saved Example (3).PNG", "In /", "/"},
        {"/p/a.JPG",
         {.images = 1},
         "Saved a.JPG",
         "In /p\nStill missing when it was drawn: 1 image.",
         "/p"},
        {"/p/a.JPG",
         {.images = 2, .frames = 1, .fonts = true},
         "Saved a.JPG",
         "In /p\nStill missing when it was drawn: 2 images, 1 frame and web fonts.",
         "/p"},
        {"/p/a.JPG",
         {.frames = 3},
         "Saved a.JPG",
         "In /p\nStill missing when it was drawn: 3 frames.",
         "/p"},
        {"/p/a.JPG",
         {.unwalked = true},
         "Saved a.JPG",
         "In /p\nCould not tell what is missing: the page was not seen through its whole height "
         "in time.",
         "/p"},
        {"/p/a.JPG",
         {.images = 1, .unwalked = true},
         "Saved a.JPG",
         "In /p\nStill missing when it was drawn: 1 image. Could not tell what is missing: the "
         "page was not seen through its whole height in time.",
         "/p"},
        {"/p/a.JPG",
         {.unknown = true},
         "Saved a.JPG",
         "In /p\nThe page had not finished loading when it was drawn.",
         "/p"},
        {"/p/b.PNG",
         {.scrolling_content_cut = true},
         "Saved b.PNG",
         "In /p\nThe page would not let its scrolling content be unrolled: only the part it "
         "showed was drawn.",
         "/p"},
        {"/p/c.PNG",
         {.images = 1, .scrolling_content_cut = true},
         "Saved c.PNG",
         "In /p\nStill missing when it was drawn: 1 image. The page would not let its scrolling "
         "content be unrolled: only the part it showed was drawn.",
         "/p"},
        {"/p/d.PNG",
         {.unknown = true, .scrolling_content_cut = true},
         "Saved d.PNG",
         "In /p\nThe page had not finished loading when it was drawn. The page would not let its "
         "scrolling content be unrolled: only the part it showed was drawn.",
         "/p"},
    };
    // Several rows share the path /p/a.JPG, so the trace alone does not name the row; the expected
    // body printed with a failure does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SavedNotice notice = MakeSavedNotice(c.path, c.missing);
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.body, c.body);
        // The title takes the last part of the path, while picture keeps the full path as it was
        // given.
        EXPECT_EQ(notice.picture, c.path);
        // The folder has no trailing slash, except at the root: "/Example (3).PNG" gives "/" and
        // not an empty string.
        EXPECT_EQ(notice.folder, c.folder);
    }
}

}  // namespace
}  // namespace vistrel
