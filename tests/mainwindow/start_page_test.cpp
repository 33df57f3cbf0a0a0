// The built-in start page as text: its exact form, and that showing it can reach no outside host.
#include "mainwindow/start_page.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {
namespace {

// Works on a copy, so the caller's text keeps its case and only the comparison ignores it.
std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for bytes above 0x7F.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The text's lines without their CR LF; the text is expected to end with CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each step jumps the two bytes of CR LF. Text after the last CR LF is dropped: "a\r\nb" gives
    // just "a", while "a\r\n\r\n" gives "a" and an empty line. The result's size is therefore the
    // number of CR LF pairs.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// A host that can never be a real one: the reserved example domains and names under them.
bool IsReservedExampleHost(std::string_view host) {
    const std::string lower = Lower(host);
    // The dot test keeps lookalikes out. For "pay.example.org" (15 characters, domain 11) index 3
    // is a dot, so it passes; for "notexample.org" index 2 is "t", so it fails. ".example.org"
    // fails the length test, having nothing before its dot.
    for (std::string_view domain : {"example.com", "example.org", "example.net"}) {
        if (lower == domain) return true;
        // A name under the domain: at least one character, a dot, then the domain.
        if (lower.size() > domain.size() + 1 && lower.ends_with(domain) &&
            lower[lower.size() - domain.size() - 1] == '.') {
            return true;
        }
    }
    constexpr std::string_view kTld = ".example";
    // The strict comparison refuses a bare ".example", which has no name before it.
    return lower.size() > kTld.size() && lower.ends_with(kTld);
}

// Every host named in the text: after "scheme://", at the start of an address that begins with
// "//", and after "@" in mail addresses.
std::vector<std::string> NamedHosts(const std::string& text) {
    std::vector<std::string> hosts;
    // The captured host stops at a slash, quote, colon, question mark, hash, space or ">", so a
    // port or path is not part of it.
    static const std::regex kUrlHost(R"([A-Za-z][A-Za-z0-9+.-]*://([^/"'?#:\s>]*))");
    static const std::regex kSchemeLessHost(R"re(=\s*["']?//([^/"'?#:\s>]*))re");
    static const std::regex kMailHost(R"([A-Za-z0-9._%+-]+@([A-Za-z0-9.-]+))");
    // Hosts come out grouped by pattern, not in the order of the text, and a host named twice is
    // listed twice.
    for (const std::regex* pattern : {&kUrlHost, &kSchemeLessHost, &kMailHost}) {
        for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) {
            hosts.push_back((*it)[1]);
        }
    }
    return hosts;
}

// Whether showing a page with this text would ask a host outside the machine for something:
// what a test of the page itself relies on, so it is checked against pages that would.
std::vector<std::string> OutsideHosts(const std::string& text) {
    std::vector<std::string> outside;
    for (const std::string& host : NamedHosts(text)) {
        if (!IsReservedExampleHost(host)) outside.push_back(host);
    }
    return outside;
}

// One row of the table below: a scrap of markup and whether OutsideHosts must find something in
// it.
struct HostCase {
    const char* html;
    bool names_outside_host;
};

class OutsideHostCheckTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(OutsideHostCheckTest, TellsReservedHostsFromRealOnes) {
    EXPECT_EQ(!OutsideHosts(GetParam().html).empty(), GetParam().names_outside_host)
        << GetParam().html;
}

// The true rows cover a full address, a reserved domain used as a mere prefix, a mail address and
// an address without a scheme. The last row names no host at all, since a data URI has no "//"
// after its scheme.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideHostCheckTest,
    ::testing::Values(HostCase{R"(<form action="https://www.paypal.com/cgi-bin/webscr">)", true},
                      HostCase{R"(<img src="http://example.org.attacker.net/p.gif">)", true},
                      HostCase{R"(<a href="mailto:someone@gmail.com">)", true},
                      HostCase{R"(<img src="//cdn.somewhere.io/p.gif">)", true},
                      HostCase{R"(<form action="https://pay.example.org/donate">)", false},
                      HostCase{R"(<a href="mailto:me@vistrel.example.com">)", false},
                      HostCase{R"(<img src="data:image/gif;base64,R0lGOD">)", false}));

TEST(StartPageTest, Has3001CharactersIn55LinesEachEndedByCrLf) {
    const std::string& text = StartPageText();
    EXPECT_EQ(text.size(), 3001u);
    // Stops the test here for shorter text, because size() - 2 would wrap around and substr would
    // throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(SplitLines(text).size(), 55u);
    // Checks the pairing from both sides, so neither a CR nor an LF can stand alone. The index
    // tests come first in each condition to keep i + 1 and i - 1 inside the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
        } else if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
        }
    }
}

TEST(StartPageTest, IsPrintableSevenBitAscii) {
    const std::string& text = StartPageText();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, a byte above 0x7F could be negative, and the failure message would
        // show a negative number.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool allowed = (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
        EXPECT_TRUE(allowed) << "byte " << static_cast<int>(c) << " at " << i;
    }
}

TEST(StartPageTest, DeclaresLanguageAndTitleButNoCharacterSet) {
    const std::string& text = StartPageText();
    const std::string lower = Lower(text);
    // The absences are checked in the lowered copy to catch any spelling in capitals; the tags
    // that must be present are matched exactly in the original.
    EXPECT_EQ(lower.find("charset"), std::string::npos);
    EXPECT_EQ(lower.find("content-type"), std::string::npos);
    EXPECT_EQ(lower.find("encoding"), std::string::npos);
    EXPECT_NE(text.find(R"(<meta http-equiv="Content-Language" content="en-us">)"),
              std::string::npos);
    EXPECT_NE(text.find("<title>Vistrel !! ... V 1.0.0</title>"), std::string::npos);
}

// The parts come in their order, each with the look it is meant to have.
TEST(StartPageTest, PartsComeInOrderWithTheirLook) {
    const std::string& text = StartPageText();
    // An entry listed twice, such as the hidden input, must occur twice in the page.
    const char* const parts[] = {
        "<head>",
        R"(<meta http-equiv="Content-Language" content="en-us">)",
        "</head>",
        R"(<p align="center"><b><font color="#0000FF">)",
        R"(<span style="font-size: 80pt">V</span><span style="font-size: 50pt">istre</span>)"
        R"(<span style="font-size: 80pt">l !!</span>)",
        R"(<font face="Arial" size="2" color="#0000FF"><span>)",
        R"(<table align="center" width="55%" height="149" border="2" style="border-style: inset")"
        R"( cellspacing="4" cellpadding="3">)",
        R"(<td style="border: 2px ridge #CCCCCC">)",
        R"(<font face="Arial" size="1" color="#808080">)",
        "supplied &quot;as is&quot;",
        "merchantability",
        "consequential",
        "without charge",
        "this first page included",
        "commercially exploited",
        "source code",
        R"(<a href="mailto:)",
        "donation",
        "</table>",
        R"(<form action="https://donate.example.org/)",
        R"(<p align="center">)",
        R"(<input type="image" src="data:image/png;base64,)",
        R"(<img alt="" width="1" height="1" src="data:image/gif;base64,)",
        R"(<input type="hidden")",
        R"(<input type="hidden")",
        "</form>",
        "</html>",
    };
    std::size_t at = 0;
    for (const char* part : parts) {
        const std::size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part;
        // Moving one past the start of the match, not past its end, is enough to force a repeated
        // entry to find a new occurrence.
        at = found + 1;
    }
    // Searched from the beginning, so this pair of attributes is required but its position is not
    // checked.
    EXPECT_NE(text.find(R"(method="post" target="_blank")"), std::string::npos);
}

TEST(StartPageTest, TabsIndentTheTablePartOnly) {
    const std::vector<std::string> lines = SplitLines(StartPageText());
    bool in_table = false;
    int indented = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("</table>")) in_table = false;
        if (in_table) {
            EXPECT_TRUE(line.starts_with("\t")) << "line " << i + 1 << " in the table: " << line;
            ++indented;
        } else {
            EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << i + 1 << ": " << line;
        }
        if (line.starts_with("<table")) in_table = true;
    }
    // If no table were recognised, the loop would pass without testing a single indented line.
    EXPECT_GT(indented, 0);
}

TEST(StartPageTest, NamesNoHostOutsideTheReservedExampleDomains) {
    const std::string& text = StartPageText();
    EXPECT_EQ(OutsideHosts(text), std::vector<std::string>{});
    // The form and the mail link are there, so the check above had something to look at.
    EXPECT_GE(NamedHosts(text).size(), 2u);
    // Whatever the page loads to be shown is inline; only the link and the form name places.
    static const std::regex kAddress(R"re(\b(src|href|action)="([^"]*)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), kAddress), end; it != end; ++it) {
        const std::string attribute = (*it)[1];
        const std::string value = (*it)[2];
        if (attribute == "src") {
            EXPECT_TRUE(value.starts_with("data:image/")) << value.substr(0, 40);
        } else if (attribute == "href") {
            EXPECT_TRUE(value.starts_with("mailto:")) << value;
        } else {
            EXPECT_TRUE(value.starts_with("https://")) << value;
        }
    }
}

// Lets unique_ptr drop the loader's reference on every return path.
struct PixbufLoaderDeleter {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// The defaults mean failure, so returning {} reports a picture that could not be decoded.
struct DecodedImage {
    bool ok = false;
    int width = 0;
    int height = 0;
};

// Decodes a base64 data URI's picture with gdk-pixbuf.
DecodedImage DecodeDataUri(const std::string& uri) {
    // The position found is that of the semicolon, and the marker is 8 characters long. In
    // "data:image/gif;base64,R0" it is 14, so the encoded data starts at 22.
    const std::size_t comma = uri.find(";base64,");
    if (comma == std::string::npos) return {};
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(
        g_base64_decode(uri.c_str() + comma + 8, &length), &g_free);
    std::unique_ptr<GdkPixbufLoader, PixbufLoaderDeleter> loader(gdk_pixbuf_loader_new());
    // Closing tells the loader that no more data follows, which is when a truncated picture shows
    // up as an error. A failed write has already closed the loader, so skipping the second call
    // then is fine.
    if (!gdk_pixbuf_loader_write(loader.get(), bytes.get(), length, nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        return {};
    }
    // The loader keeps ownership of this pixbuf: it must not be unreferenced here, and its size
    // has to be read before the loader goes.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) return {};
    return {true, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
}

TEST(StartPageTest, ImagesAreInlinePicturesThatDecode) {
    const std::string& text = StartPageText();
    static const std::regex kTag(R"(<(img|input)\s[^>]*>)");
    // The "re" delimiter is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    static const std::regex kSource(R"re(\ssrc="([^"]*)")re");
    int images = 0;
    bool one_pixel_seen = false;
    for (std::sregex_iterator it(text.begin(), text.end(), kTag), end; it != end; ++it) {
        const std::string tag = (*it)[0];
        const bool is_img = std::string((*it)[1]) == "img";
        // Hidden inputs match the tag pattern too but carry no picture, so they are passed over
        // before counting.
        if (!is_img && tag.find(R"(type="image")") == std::string::npos) continue;
        ++images;
        // The match holds iterators into tag, which therefore has to be a named string that
        // outlives it.
        std::smatch source;
        ASSERT_TRUE(std::regex_search(tag, source, kSource)) << tag;
        const DecodedImage image = DecodeDataUri(source[1]);
        ASSERT_TRUE(image.ok) << tag.substr(0, 60);
        if (is_img) {
            EXPECT_EQ(image.width, 1);
            EXPECT_EQ(image.height, 1);
            one_pixel_seen = true;
        } else {
            // A button picture one can see and press.
            EXPECT_GE(image.width, 16);
            EXPECT_GE(image.height, 8);
        }
    }
    EXPECT_EQ(images, 2);
    // The count alone would also accept two button pictures; this requires at least one img tag.
    EXPECT_TRUE(one_pixel_seen);
}

}  // namespace
}  // namespace vistrel
