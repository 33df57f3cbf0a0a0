#include "capture/capture_place.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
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

// A running Vistrel takes a batch only where its pages would come out as in the caller's own
// process: the same languages, time zone, fonts, proxies and scale; and the same display, unless
// the caller has none to draw on.
TEST(CapturePlaceTest, ARunningVistrelDrawsAlikeOnlyWithTheCallersEnvironment) {
    const DrawingEnvironment own = {
        {"DISPLAY", ":0"},    {"WAYLAND_DISPLAY", std::nullopt}, {"LANG", "en_GB.UTF-8"},
        {"TZ", std::nullopt}, {"https_proxy", std::nullopt},     {"HOME", "/home/ann"}};
    struct Case {
        const char* label;
        std::map<std::string, std::optional<std::string>> changes;
        bool alike;
    };
    const std::vector<Case> cases = {
        {"the same", {}, true},
        {"no display", {{"DISPLAY", std::nullopt}}, true},
        {"another display", {{"DISPLAY", ":1"}}, false},
        {"a wayland display beside", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {"no display, another language",
         {{"DISPLAY", std::nullopt}, {"LANG", "de_DE.UTF-8"}},
         false},
        {"another language", {{"LANG", "de_DE.UTF-8"}}, false},
        {"no language", {{"LANG", std::nullopt}}, false},
        {"an empty language", {{"LANG", ""}}, false},
        {"a time zone", {{"TZ", "Asia/Tokyo"}}, false},
        {"a proxy", {{"https_proxy", "http://127.0.0.1:3128"}}, false},
        {"another scale", {{"GDK_SCALE", "2"}}, false},
        {"another home", {{"HOME", "/home/bob"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DrawingEnvironment caller = own;
        for (const auto& [name, value] : c.changes) caller[name] = value;
        EXPECT_EQ(DrawsAlike(caller, own), c.alike);
    }
    // Read from the process itself, every variable is named, set or not.
    const DrawingEnvironment here = ThisDrawingEnvironment();
    EXPECT_TRUE(here.contains("TZ") && here.contains("DISPLAY") && here.contains("LANG"));
    EXPECT_TRUE(DrawsAlike(here, here));
}

}  // namespace
}  // namespace vistrel
