#pragma once

// What the tests of `vistrel --capture` read back: pages with marks at known places, the
// pictures decoded again and checked there, and the lines the batch wrote.

#include <cstdint>
#include <string>
#include <vector>

#include "support/decoded_picture.h"
#include "support/http_server.h"

namespace vistrel::testing {

// A page of 1200 x `height` pixels on white with four marks: `colour` at the top left, green at
// the right in the middle, blue at the bottom left, and black at the bottom right.
std::string MarkerPage(const std::string& title, const std::string& colour, int height);

// A MarkerPage with a band of noise between its marks, 800 px wide and about half the page tall,
// which no encoder makes small: its picture takes a while to write.
std::string NoisyMarkerPage(const std::string& title, const std::string& colour, int height);

// The colour of a pixel as 0xRRGGBB.
std::uint32_t Rgb(const DecodedPicture& picture, int x, int y);

// The picture at `path` is a MarkerPage of `colour` at 1200 x `height`.
void ExpectMarkerPicture(const std::string& path, std::uint32_t colour, int height);

// The tab-separated fields of a result line.
std::vector<std::string> Fields(const std::string& line);

// The lines of standard error the program wrote itself, not the engine's warnings.
std::vector<std::string> OurLines(const std::string& err);

// When ExpectSignalCutsBatchShort sends its signal.
enum class SignalMoment {
    // Once the fourth page is asked for: three views are then at work.
    kFourthPageAsked,
    // While a picture is being written under a hidden name, as where there are no unnamed
    // files; the pages are noisy, so that a write lasts long enough to be seen.
    kHiddenFileWritten,
};

// Runs a batch of eight slow pages, three at a time, into `folder` with HOME at `home`, sends it
// `signal_number` at `moment`, and checks that the batch ended as a signal must end it: every
// file in the folder a whole picture with its line, nothing else left there (no hidden file half
// written), exit status 1, and a last line saying the batch was cut short.
void ExpectSignalCutsBatchShort(HttpServer& server, const std::string& home,
                                const std::string& folder, int signal_number,
                                SignalMoment moment = SignalMoment::kFourthPageAsked);

}  // namespace vistrel::testing
