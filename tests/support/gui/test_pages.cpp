/*
 * Builds the HTML and SVG texts the tests load by joining strings, and adds two small timing
 * helpers. Arguments go in unescaped, so a caller can pass markup but must escape plain text
 * itself.
 */
#include "support/gui/test_pages.h"

#include "support/gui/gui_wait.h"

namespace vistrel::testing {

std::string Page(const std::string& title, const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
           head + "</head><body>" + body + "</body></html>";
}

std::string SquareSvg(const std::string& colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
           "<rect width=\"200\" height=\"200\" fill=\"" +
           colour + "\"/></svg>";
}

// The tall block alone gives the page its height, as the markers are positioned absolutely. The
// last marker ends at 39800 + 200 = 40000, exactly the bottom edge, so it adds no length.
std::string MarkerPage() {
    auto block = [](int top, const char* colour) {
        return "<div style=\"position:absolute;left:0;top:" + std::to_string(top) +
               "px;width:100%;height:200px;background:" + colour + "\"></div>";
    };
    return Page("Markers", "<style>html,body{margin:0;background:#fff}</style>",
                "<div style=\"height:40000px\"></div>" + block(0, "#ff0000") +
                    block(2700, "#00ff00") + block(20000, "#0000ff") + block(39800, "#ffff00"));
}

std::string TitleOnceSettled(BrowserWindow& window, const std::string& expected) {
    // The result is not needed: the title is read afresh below, so a failed comparison shows the
    // actual one.
    RunUntil([&] { return window.Browser().LocationName() == expected; }, std::chrono::seconds(3));
    return window.Browser().LocationName();
}

int Elapsed(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

}  // namespace vistrel::testing
