#include "support/first_screen_pages.h"

#include <cstdio>

namespace vistrel::testing {

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00,
                        kMagenta = 0xFF00FF, kCyan = 0x00FFFF, kWhite = 0xFFFFFF,
                        kSidebar = 0xCC3333;

std::string Hex(std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return text;
}

}  // namespace

std::vector<FirstScreenPage> FirstScreenPages() {
    std::vector<FirstScreenPage> pages = {
        // A fixed element is a stacking context: its child at z-index -1 is drawn above its
        // background.
        {"FixedStacking",
         "#f{position:fixed;top:0;left:0;width:200px;height:200px;background:red}"
         "#c{position:relative;z-index:-1;width:200px;height:200px;background:#0f0}",
         "<div id=f><div id=c></div></div><div style=\"height:1600px\"></div>",
         {{100, 100, kGreen}, {300, 100, kWhite}},
         1600,
         {}},
        // Children at each z-index stay inside the fixed box's layer, which lies between the
        // positioned siblings before and after it.
        {"FixedChildrenAtEachZIndex",
         "#before{position:relative;z-index:0;height:50px;background:#0ff}"
         "#f{position:fixed;top:0;left:0;width:400px;height:200px;background:red}"
         "#f>div{position:absolute;top:0;width:100px;height:200px}"
         "#n{left:0;z-index:-1;background:#0f0}#z{left:100px;z-index:0;background:#00f}"
         "#p{left:200px;z-index:1;width:200px!important;background:#ff0}"
         "#after{position:relative;left:300px;width:200px;height:100px;background:#f0f}",
         "<div id=before></div><div id=f><div id=n></div><div id=z></div><div id=p></div></div>"
         "<div id=after></div><div style=\"height:2000px\"></div>",
         {{50, 100, kGreen},
          {150, 100, kBlue},
          {250, 100, kYellow},
          {350, 75, kMagenta},
          {350, 150, kYellow},
          {450, 25, kCyan},
          {450, 75, kMagenta}},
         2150,
         {}},
        // A fixed element escapes the clipping of a fixed ancestor, which is not its
        // containing block.
        {"FixedInFixedClipping",
         "#o{position:fixed;top:0;left:0;width:0;height:100%;overflow-x:hidden}"
         "#s{position:fixed;top:0;left:0;bottom:0;width:220px;background:#c33}"
         "main{margin-left:240px;height:3000px}",
         "<div id=o><div id=s>sidebar</div></div><main>text</main>",
         {{100, 400, kSidebar}, {100, -1, kSidebar}, {230, 400, kWhite}},
         3000,
         {{100, 2990, kWhite}}},
        // Two levels: the middle one clips its own content, not the innermost fixed one.
        {"FixedInFixedTwoLevels",
         "#o{position:fixed;top:0;left:0;width:0;height:100%;overflow:hidden}"
         "#m{position:fixed;top:0;left:0;width:300px;height:100%;overflow:hidden;background:#00f}"
         "#wide{width:1000px;height:20px;background:#0f0}"
         "#s{position:fixed;top:50px;left:0;bottom:50px;width:220px;background:#c33}"
         "main{margin-left:320px;height:3000px}",
         "<div id=o><div id=m><div id=wide></div><div id=s>sidebar</div></div></div>"
         "<main>text</main>",
         {{100, 400, kSidebar},
          {250, 400, kBlue},
          {100, -25, kBlue},
          {250, 10, kGreen},
          {500, 10, kWhite}},
         3000,
         {{100, 2990, kWhite}, {250, 2990, kWhite}}},
        // A sticky footer in a fixed box whose content runs past the view's bottom sticks to
        // that bottom.
        {"StickyFooterInFixed",
         "#f{position:fixed;top:0;left:0;width:300px;height:100%;background:red}"
         "#t{height:1500px}"
         "#s{position:sticky;bottom:0;height:60px;background:#0f0}"
         "main{margin-left:320px;height:3000px}",
         "<div id=f><div id=t></div><div id=s></div></div><main></main>",
         {{100, -30, kGreen}, {100, 10, kRed}},
         3000,
         {{100, 1530, kWhite}, {100, 2990, kWhite}}},
        // The sticky element covers its fixed ancestor's text, which runs past the view.
        {"StickyInAFixedAncestor",
         "html,body,div{height:100%;margin:0;width:100%}"
         "#fc{background:red;color:yellow;font-size:40vh;position:fixed}"
         "#sticky{background:#0f0;bottom:0;color:white;position:sticky}",
         "<div id=fc>FAIL<div id=sticky>PASS</div></div>",
         {{5, 5, kGreen}, {-5, -5, kGreen}},
         0,
         {}},
        // What a fixed element has beyond the view is never seen: a menu running past its
        // bottom, a widget slid out of the view, one placed below it, a zoomed one's overflow.
        {"FixedBeyondTheView",
         "#menu{position:fixed;top:0;left:0;width:200px;height:100px;background:#00f}"
         "#menu>div{height:5000px;background:#0f0}"
         "#widget{position:fixed;right:0;bottom:0;width:200px;height:3000px;background:red;"
         "transform:translateY(100%)}"
         "#below{position:fixed;top:calc(100% + 10px);left:300px;width:100px;height:3000px;"
         "background:red}"
         "#zoomed{position:fixed;left:450px;top:0;width:80px;height:100px;background:#ff0;"
         "transform:scale(3);transform-origin:0 0}"
         "#zoomed>div{margin-top:100px;height:3000px;background:#f0f}"
         "main{height:4000px}",
         "<div id=menu><div></div></div><div id=widget></div><div id=below></div>"
         "<div id=zoomed><div></div></div><main></main>",
         {{100, 50, kGreen},
          {100, -1, kGreen},
          {-50, -1, kWhite},
          {350, -1, kWhite},
          {500, 200, kYellow},
          {500, -1, kMagenta}},
         4000,
         {{100, 2000, kWhite},
          {100, 3990, kWhite},
          {-50, 2000, kWhite},
          {350, 2000, kWhite},
          {500, 1400, kWhite}}},
        // Not in a fixed box: sticky elements stick against the view all the same.
        {"StickyInAnAbsoluteAncestor",
         "html,body,div{height:100%;margin:0;width:100%}"
         "#pc{background:red;color:yellow;font-size:40vh;position:absolute}"
         "#sticky{background:#0f0;bottom:0;color:white;position:sticky}",
         "<div id=pc>FAIL<div id=sticky>PASS</div></div>",
         {{5, 5, kGreen}, {-5, -5, kGreen}},
         -1,
         {}},
        {"StickyFooterOfALongPage",
         "main{height:3000px}footer{position:sticky;bottom:0;height:100px;background:#00f}"
         "footer>div{position:sticky;top:0;height:20px;background:#ff0}",
         "<main></main><footer><div></div></footer>",
         {{100, -90, kYellow}, {100, -50, kBlue}, {100, 10, kWhite}},
         3100,
         {{100, 3010, kWhite}, {100, 3050, kWhite}}},
        // The containing block of a fixed element inside a transformed or filtered ancestor is
        // that ancestor: it scrolls with the document, scaled with its ancestor.
        {"FixedInScaledAncestor",
         "#t{transform:scale(0.5);transform-origin:0 0;margin-top:100px;height:1000px}"
         "#f{position:fixed;top:100px;left:100px;width:400px;height:50%;background:#00f}",
         "<div id=t><div id=f></div></div><div style=\"height:2000px\"></div>",
         {{200, 200, kBlue}, {240, 395, kBlue}, {260, 200, kWhite}, {200, 410, kWhite}},
         3100,
         {}},
        // An off-canvas menu: a transformed fixed element is the containing block of the
        // fixed bar at its foot.
        {"FixedInTransformedFixed",
         "#menu{position:fixed;top:0;left:0;width:300px;height:100%;background:#0f0;"
         "transform:translateX(10px)}"
         "#bar{position:fixed;left:0;bottom:0;width:100%;height:50px;background:#00f}"
         "main{height:3000px}",
         "<div id=menu><div id=bar></div></div><main></main>",
         {{100, 10, kGreen},
          {5, 10, kWhite},
          {100, -25, kBlue},
          {305, -25, kBlue},
          {315, -25, kWhite}},
         3000,
         {{100, 2975, kWhite}, {100, 2000, kWhite}}},
        {"FixedInFilteredAncestor",
         "#t{filter:brightness(1);margin-top:100px;height:300px}"
         "#f{position:fixed;bottom:0;left:0;width:100%;height:50px;background:#00f}",
         "<div id=t><div id=f></div></div><div style=\"height:2000px\"></div>",
         {{400, 375, kBlue}, {400, 425, kWhite}},
         2400,
         {}},
        // The content scrolls inside `main`, which is grown for the drawing. (Without its
        // scroll bar, which the view draws over the page for a moment and the grown element
        // no longer has.)
        {"GrownInnerScroller",
         "html,body{height:100%;overflow:hidden}"
         "header{position:fixed;top:0;left:0;right:0;height:50px;background:#c33}"
         "main{height:100%;overflow:auto;box-sizing:border-box;padding-top:50px;"
         "scrollbar-width:none}"
         "main>div{height:1000px;background:#0f0}main>div:nth-child(2){background:#00f}",
         "<header></header><main><div></div><div></div><div></div></main>",
         {{400, 25, kSidebar}, {400, 300, kGreen}},
         3050,
         {{400, 1500, kBlue}, {400, 2500, kGreen}, {400, 3040, kGreen}}},
        // The app fixed to the view holds the scroller; both are grown, and the app keeps
        // its stacking context: the content at z-index -1 stays above its background.
        {"GrownFixedApp",
         "#app{position:fixed;top:0;left:0;right:0;bottom:0;display:flex;"
         "flex-direction:column;background:red}"
         "header{height:50px;flex:none;background:#c33}"
         "main{flex:1;min-height:0;overflow:auto;scrollbar-width:none}"
         "#c{position:relative;z-index:-1;height:3000px;"
         "background:linear-gradient(#0f0 0 2000px,#00f 2000px)}",
         "<div id=app><header></header><main><div id=c></div></main></div>",
         {{400, 25, kSidebar}, {400, 300, kGreen}},
         3050,
         {{400, 1500, kGreen}, {400, 2500, kBlue}, {400, 3040, kBlue}}},
        {"LazyImagesMadeEager",
         "img{display:block}#end{height:100px;background:#00f}",
         "<img loading=lazy src=green.svg><div style=\"height:3000px\"></div>"
         "<img loading=lazy src=green.svg><div id=end></div>",
         {{100, 100, kGreen}, {300, 100, kWhite}},
         3500,
         {{100, 3300, kGreen}, {100, 3450, kBlue}}},
        // Taken through its height for its scroll handler, which changes the top on the way.
        {"WalkedForItsScrollHandler",
         "#h{height:100px;background:#0f0}#h.scrolled{background:#f00}"
         "#late{display:block;height:200px}",
         "<div id=h></div><div style=\"height:4000px\"></div><img id=late>"
         "<script>addEventListener('scroll', () => {"
         "  h.className = scrollY > 0 ? 'scrolled' : '';"
         "  if (scrollY > 0) late.src = 'green.svg'; });</script>",
         {{100, 50, kGreen}},
         4300,
         {{100, 4200, kGreen}}},
    };
    return pages;
}

std::string PageHtml(const FirstScreenPage& page) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + page.name +
           "</title><style>body{margin:0}" + page.style + "</style></head><body>" + page.body +
           "</body></html>";
}

std::vector<std::pair<std::string, std::string>> FirstScreenPageFiles() {
    return {{"green.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
             "<rect width=\"200\" height=\"200\" fill=\"#00ff00\"/></svg>"}};
}

std::string Differences(const PixelReader& a, const PixelReader& b, int width, int height) {
    long count = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pa = a(x, y), pb = b(x, y);
            if (pa == pb) continue;
            if (count++ == 0) {
                first = " first at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                        Hex(pa) + " against " + Hex(pb);
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

std::string UnexpectedPixels(const std::vector<PagePixel>& pixels, const PixelReader& picture,
                             int width, int height) {
    std::string unexpected;
    for (const PagePixel& p : pixels) {
        const int x = p.x < 0 ? width + p.x : p.x;
        const int y = p.y < 0 ? height + p.y : p.y;
        const std::uint32_t seen = picture(x, y);
        if (seen == p.rgb) continue;
        unexpected += "at " + std::to_string(x) + ", " + std::to_string(y) + ": " + Hex(seen) +
                      " where " + Hex(p.rgb) + " belongs; ";
    }
    return unexpected;
}

}  // namespace vistrel::testing
