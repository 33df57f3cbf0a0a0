#include "capture/capture_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

bool MayGoElsewhere(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "vistrel");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return MayCaptureElsewhere(static_cast<int>(arguments.size()), argv.data());
}

// The command line is judged as GLib's parser reads it: an option's value is never an option,
// however it looks, and "-" is standard input only where it stands as an address or --input.
TEST(CapturePlaceTest, OnlyACaptureThatNeedsNothingOfThisProcessMayGoElsewhere) {
    struct Case {
        std::vector<std::string> arguments;
        bool elsewhere;
    };
    const std::vector<Case> cases = {
        {{"--capture", "example.org"}, true},
        {{"--capture", "-o", "shots", "-t", "jpeg", "-q", "90", "a.html", "b.html"}, true},
        {{"--capture", "--style", "print.css", "--cookies", "c.txt", "--input", "list"}, true},
        {{"--capture", "--user-agent", "--local", "example.org"}, true},
        {{"--capture", "-o", "shot.png", "--hide", "-", "example.org"}, true},
        {{"--capture", "--output=-x", "example.org"}, true},
        {{"--capture", "--size", "0x0", "example.org"}, true},  // the whole program refuses it
        {{"--capture", "--local", "example.org"}, false},
        {{"--capture", "--scale", "2", "example.org"}, false},
        {{"--capture", "--scale=1", "example.org"}, false},
        {{"--capture", "--color-scheme", "light", "example.org"}, false},
        {{"--capture", "-o", "-", "example.org"}, false},
        {{"--capture", "-o-", "example.org"}, false},
        {{"--capture", "--output=-", "example.org"}, false},
        {{"--capture", "-"}, false},
        {{"--capture", "a.html", "--", "-"}, false},
        {{"--capture", "-i", "-"}, false},
        {{"--capture", "--input=-", "example.org"}, false},
        {{"example.org"}, false},
        {{}, false},
        {{"--service"}, false},
        {{"--capture", "--service"}, false},
        {{"--capture", "--version"}, false},
        {{"--capture", "--help"}, false},
        {{"--capture", "-h", "example.org"}, false},
        {{"--capture", "--help-all"}, false},
        {{"--capture", "--no-such-option", "example.org"}, false},
        {{"--capture", "--quality"}, false},
        {{"--capture", "--gapplication-service"}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        EXPECT_EQ(MayGoElsewhere(c.arguments), c.elsewhere) << "vistrel" << shown;
    }
}

}  // namespace
}  // namespace vistrel
