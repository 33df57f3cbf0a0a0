#pragma once

// Pages on which what a whole-document drawing changes for its own purposes (fixed elements
// pinned, an inner scroller grown, lazy content made eager, the page walked through) would show
// if it changed what the page looks like; each test draws them its own way and compares.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vistrel::testing {

// A colour 0xRRGGBB at (x, y); a negative coordinate counts from the right or bottom edge (-1:
// the last column or row) of the first screen, or for `beyond` of the whole document.
struct PagePixel {
    int x, y;
    std::uint32_t rgb;
};

struct FirstScreenPage {
    std::string name;  // also the title and the file's name, with ".html"
    std::string style;
    std::string body;
    std::vector<PagePixel> first_screen;  // in the first screen of both drawings
    int document_height;                  // 0: the view's height; -1: not checked
    std::vector<PagePixel> beyond;        // in the whole document, below its first screen
};

std::vector<FirstScreenPage> FirstScreenPages();

// The page's document.
std::string PageHtml(const FirstScreenPage& page);

// The files the pages use besides themselves (pictures), by name.
std::vector<std::pair<std::string, std::string>> FirstScreenPageFiles();

// A reading of a picture: 0xRRGGBB at (x, y).
using PixelReader = std::function<std::uint32_t(int x, int y)>;

// Empty where the two pictures agree over the top-left `width` x `height`; else how many
// pixels differ and the first of them.
std::string Differences(const PixelReader& a, const PixelReader& b, int width, int height);

// Empty where each of `pixels` is as it says in `picture`, its edges those of `width` x
// `height`; else those that are not.
std::string UnexpectedPixels(const std::vector<PagePixel>& pixels, const PixelReader& picture,
                             int width, int height);

}  // namespace vistrel::testing
