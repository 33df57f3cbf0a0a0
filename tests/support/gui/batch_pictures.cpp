/*
 * Makes test pages whose pixels are known in advance, checks captured pictures against them, and
 * runs a whole batch that a signal interrupts. The page builder and the picture check share one
 * geometry: a change to a mark's place or size in one must be made in the other. The signal test
 * serves such pages slowly, starts the program on them, and lets a main loop timer send the signal
 * at the chosen moment. It then compares three accounts of the run: the result lines, the files in
 * the folder and the last message on standard error.
 */
#include "support/gui/batch_pictures.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/gui/program_run.h"

namespace vistrel::testing {

// The first, unpositioned block gives the page its extent; the marks are absolutely positioned and
// add nothing to it. At height 8000 the green mark covers rows 3950 to 4049 and the two bottom
// marks start at row 7900.
std::string MarkerPage(const std::string& title, const std::string& colour, int height) {
    const std::string mark = "position:absolute;width:100px;height:100px;";
    return "<!doctype html><html><head><title>" + title +
           "</title><style>html,body{margin:0;background:#fff}</style></head><body>"
           "<div style=\"width:1200px;height:" +
           std::to_string(height) + "px\"></div><div style=\"" + mark +
           "left:0;top:0;background:" + colour + "\"></div><div style=\"" + mark +
           "left:1100px;top:" + std::to_string(height / 2 - 50) +
           "px;background:#00ff00\"></div><div style=\"" + mark +
           "left:0;top:" + std::to_string(height - 100) +
           "px;background:#0000ff\"></div><div style=\"" + mark +
           "left:1100px;top:" + std::to_string(height - 100) +
           "px;background:#000000\"></div></body></html>";
}

std::string NoisyMarkerPage(const std::string& title, const std::string& colour, int height) {
    // Clear of the marks and of the white places ExpectMarkerPicture looks at.
    const int top = height / 4 + 100;
    // At height 8000 the band runs from row 2100 to 6100 and over columns 200 to 999, so it misses
    // the white places checked at (600, 2000), (150, 50) and (50, 7850).
    const int band = height / 2;
    const std::string canvas =
        "<canvas id=\"noise\" width=\"800\" height=\"" + std::to_string(band) +
        "\" style=\"position:absolute;left:200px;top:" + std::to_string(top) + "px\"></canvas>";
    // xorshift32, opaque.
    const std::string script =
        "<script>const c = document.getElementById('noise'), g = c.getContext('2d');"
        "const d = g.createImageData(c.width, c.height); let x = 1;"
        "for (let i = 0; i < d.data.length; ++i) {"
        "  x ^= x << 13; x ^= x >>> 17; x ^= x << 5; d.data[i] = (i & 3) == 3 ? 255 : x & 255; }"
        "g.putImageData(d, 0, 0);</script>";
    std::string page = MarkerPage(title, colour, height);
    // The canvas goes in ahead of its script, which looks it up by id as soon as it is parsed.
    page.insert(page.rfind("</body>"), canvas + script);
    return page;
}

std::uint32_t Rgb(const DecodedPicture& picture, int x, int y) {
    const std::uint8_t* pixel = picture.Pixel(x, y);
    return (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
}

// The size checks are fatal because the pixel reads below rely on them. Colours are compared
// exactly, with no tolerance for lossy encoding. The first five points lie inside the marks and on
// the white between them; the last two lie 50 px beyond the edge of a mark, so a shifted or scaled
// picture is noticed.
void ExpectMarkerPicture(const std::string& path, std::uint32_t colour, int height) {
    SCOPED_TRACE(path);
    std::string error;
    const auto picture = DecodePicture(path, &error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->width, 1200);
    ASSERT_EQ(picture->height, height);
    EXPECT_EQ(Rgb(*picture, 50, 50), colour);
    EXPECT_EQ(Rgb(*picture, 1150, height / 2), 0x00FF00u);
    EXPECT_EQ(Rgb(*picture, 50, height - 50), 0x0000FFu);
    EXPECT_EQ(Rgb(*picture, 1150, height - 50), 0x000000u);
    EXPECT_EQ(Rgb(*picture, 600, height / 4), 0xFFFFFFu);
    // The marks end where the page says.
    EXPECT_EQ(Rgb(*picture, 150, 50), 0xFFFFFFu);
    EXPECT_EQ(Rgb(*picture, 50, height - 150), 0xFFFFFFu);
}

// Empty fields are kept: n tabs give n + 1 fields, and an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Only lines ended by a newline count, so a last line cut off in the middle is left out.
std::vector<std::string> OurLines(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = err.substr(start, end - start);
        if (line.rfind("vistrel: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

namespace {

bool HiddenFileIn(const std::string& folder) {
    // With the error code, a folder that is missing or cannot be read counts as holding no hidden
    // file instead of throwing inside the timer's callback.
    std::error_code unreadable;
    for (std::filesystem::directory_iterator entry(folder, unreadable), end;
         !unreadable && entry != end; entry.increment(unreadable)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(".vistrel-") && name.ends_with(".tmp")) return true;
    }
    return false;
}

}  // namespace

void ExpectSignalCutsBatchShort(HttpServer& server, const std::string& home,
                                const std::string& folder, int signal_number, SignalMoment moment) {
    constexpr int kPages = 8;
    constexpr int kHeight = 8000;
    std::vector<std::string> arguments = {"--capture", "--jobs", "3", "--output", folder};
    for (int i = 0; i < kPages; ++i) {
        HttpServer::Response slow;
        const std::string title = "Page " + std::to_string(i);
        slow.body = moment == SignalMoment::kHiddenFileWritten
                        ? NoisyMarkerPage(title, "#ff0000", kHeight)
                        : MarkerPage(title, "#ff0000", kHeight);
        // The delay holds back each answer, so that pages are still outstanding when the signal
        // arrives.
        slow.delay = std::chrono::milliseconds(600);
        server.Serve("/slow" + std::to_string(i) + ".html", slow);
        arguments.push_back(server.Url("/slow" + std::to_string(i) + ".html"));
    }
    // The timer takes a plain function, so its state travels through this struct. It lives in this
    // stack frame, and the timer must be gone before the function returns.
    struct Trigger {
        HttpServer* http;
        const std::string* folder;
        int signal_number;
        SignalMoment moment;
        int pid = 0;
        bool sent = false;
    } trigger{&server, &folder, signal_number, moment};
    // Often enough to catch a write of a few tens of milliseconds.
    const guint poll = g_timeout_add(
        2,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<Trigger*>(data);
            const bool now = state->moment == SignalMoment::kFourthPageAsked
                                 ? state->http->RequestCount("/slow3.html") > 0
                                 : HiddenFileIn(*state->folder);
            // The process id stays 0 until the program has started. Sending a signal to process 0
            // would hit the test's own process group.
            if (state->pid == 0 || !now) return G_SOURCE_CONTINUE;
            ::kill(state->pid, state->signal_number);
            state->sent = true;
            return G_SOURCE_REMOVE;
        },
        &trigger);
    const ProgramRun run =
        RunVistrel(arguments, {{"HOME", home}}, std::chrono::seconds(120), {}, std::nullopt, {},
                   [&trigger](int started) { trigger.pid = started; });
    // A timer that has fired removed itself, and its id must not be removed again; one that never
    // fired still points at `trigger`.
    if (!trigger.sent) g_source_remove(poll);
    ASSERT_TRUE(trigger.sent) << "the moment for the signal never came: " << run.err;
    // Not fatal: what a killed run left in the folder is worth seeing all the same.
    EXPECT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_status, 1) << run.err;

    std::vector<std::string> written;
    for (const std::string& line : run.OutLines()) {
        const auto fields = Fields(line);
        // A result line has three fields, with the picture's path second and its size third.
        ASSERT_EQ(fields.size(), 3u) << line;
        EXPECT_EQ(fields[2], "1200 x " + std::to_string(kHeight));
        ExpectMarkerPicture(fields[1], 0xFF0000u, kHeight);
        written.push_back(std::filesystem::path(fields[1]).filename().string());
    }
    // Sorted by name, so that the order in which pictures were finished does not matter to the
    // comparison.
    std::sort(written.begin(), written.end());
    // Nothing else: no picture without its line, no file left half written or hidden.
    EXPECT_EQ(FolderEntries(folder), written);
    // Eight pictures would mean that the signal came too late to cut anything short.
    EXPECT_LT(written.size(), static_cast<std::size_t>(kPages));
    const auto ours = OurLines(run.err);
    ASSERT_FALSE(ours.empty()) << run.err;
    // With 3 pictures written the line must end in "5 of 8 addresses were not captured."
    EXPECT_EQ(ours.back(), "vistrel: the batch was cut short by a signal: " +
                               std::to_string(kPages - written.size()) + " of " +
                               std::to_string(kPages) + " addresses were not captured.");
}

}  // namespace vistrel::testing
