// A destination folder typed with "~".
#include "capture/destination_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

TEST(ExpandHomeFolderTest, LeadingTildeIsTheHomeFolder) {
    struct Case {
        std::string typed;
        std::string home;
        std::string expanded;
    };
    const std::vector<Case> cases = {
        {"~", "/home/ann", "/home/ann"},
        {"~/", "/home/ann", "/home/ann/"},
        {"~/Vistrel", "/home/ann", "/home/ann/Vistrel"},
        {"~/Vistrel/", "/home/ann/", "/home/ann/Vistrel/"},
        {"~//x", "/home/ann", "/home/ann//x"},
        {"~/x", "/", "/x"},
        {"~", "/", "/"},
        // Only a leading "~" alone or before "/" is the home folder.
        {"~ann/Pictures", "/home/ann", "~ann/Pictures"},
        {"~~/x", "/home/ann", "~~/x"},
        {"/data/~/x", "/home/ann", "/data/~/x"},
        {" ~/x", "/home/ann", " ~/x"},
        {"Pictures/~", "/home/ann", "Pictures/~"},
        {"", "/home/ann", ""},
        // No home folder known: nothing to put in its place.
        {"~/x", "", "~/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.typed + "\" in home \"" + c.home + "\"");
        EXPECT_EQ(ExpandHomeFolder(c.typed, c.home), c.expanded);
    }
}

}  // namespace
}  // namespace vistrel
