// The built-in start page, one literal a line so the page stays readable here.
#include "mainwindow/start_page.h"

#include <string_view>

namespace vistrel {

namespace {

// Each line without its CR LF. Tabs that indent a line are spelt out in front of it; a line too
// long for the source is split into adjacent literals. The images are inline so that showing the
// page asks no host for anything; the form only names a placeholder address.
// Adjacent literals are one line split in the source, never a lost comma.
// clang-format off
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
constexpr std::string_view kLines[] = {
    R"(<html>)",
    R"(<!-- Vistrel writes this page afresh at every start: changes made to it are lost. -->)",
    "",
    R"(<head>)",
    R"(<meta http-equiv="Content-Language" content="en-us">)",
    R"(<meta name="author" content="The Vistrel authors">)",
    R"(<meta name="description" content="Vistrel captures a whole web page, however large, in)"
        R"( one picture file.">)",
    R"(<title>Vistrel !! ... V 1.0.0</title>)",
    R"(</head>)",
    "",
    R"(<body bgcolor="#FFFFFF" text="#000000">)",
    "",
    R"(<p align="center"><b><font color="#0000FF">)",
    R"(<span style="font-size: 80pt">V</span><span style="font-size: 50pt">istre</span><span)"
        R"( style="font-size: 80pt">l !!</span></font><br>)",
    R"(<font face="Arial" size="2" color="#0000FF"><span>Vistrel captures a large web)"
        R"( page</span> <span>in one single picture,</span>)",
    R"(<span>even when the page is</span> <span>larger than the screen.</span></font></b></p>)",
    "",
    R"(<table align="center" width="55%" height="149" border="2" style="border-style: inset")"
        R"( cellspacing="4" cellpadding="3">)",
    "\t" R"(<tr>)",
    "\t\t" R"(<td style="border: 2px ridge #CCCCCC">)",
    "\t\t" R"(<font face="Arial" size="1" color="#808080">)",
    "\t\t" R"(This software is supplied &quot;as is&quot;, without warranty of any kind.<br>)",
    "\t\t" R"(The Vistrel authors disclaim any and all warranties, expressed or implied,<br>)",
    "\t\t" R"(including, without limitation, the implied warranties of merchantability<br>)",
    "\t\t" R"(and of fitness for any particular purpose.<br>)",
    "\t\t" R"(The Vistrel authors assume no liability for damages, direct or<br>)",
    "\t\t" R"(consequential, which may result from the use of, or the inability to use, this)"
        R"( software.<br>)",
    "\t\t" R"(<br>)",
    "\t\t" R"(This software may be used freely and without charge by anyone.<br>)",
    "\t\t" R"(It may be redistributed, but only without any charge and<br>)",
    "\t\t" R"(without any change, this first page included.<br>)",
    "\t\t" R"(It may not be sold, rented or commercially exploited in any way<br>)",
    "\t\t" R"(without the written permission of the Vistrel authors.<br>)",
    "\t\t" R"(<br>)",
    "\t\t" R"(Questions, suggestions, problems or requests for the source code<br>)",
    "\t\t" R"(are welcome at the e-mail address of the Vistrel authors:<br>)",
    "\t\t" R"(<a href="mailto:authors@vistrel.example.org?subject=Vistrel">)"
        R"(authors@vistrel.example.org</a><br>)",
    "\t\t" R"(<br>)",
    "\t\t" R"(If you find Vistrel useful, please do consider supporting<br>)",
    "\t\t" R"(the Vistrel authors with a small donation, so that the work can go on. Thank)"
        R"( you!</font></td>)",
    "\t" R"(</tr>)",
    R"(</table>)",
    "",
    R"(<form action="https://donate.example.org/cgi-bin/donate" method="post" target="_blank">)",
    R"(<p align="center">)",
    R"(<input type="image" src="data:image/png;base64,)"
        R"(iVBORw0KGgoAAAANSUhEUgAAAE4AAAAaCAIAAACW1/2rAAAAlUlEQVR42u3TwQ2AIAwF0I7iCF7dyi1c)"
        R"(hyHcyaPGaDxgWlsDKPQn3wsg8MyXwkhOsj/rPDQfUEEFtRUq9VOUkvdLeCKo4mElwaB+R+XqrSk/t8b6)"
        R"(LqjpqPlm5QK/+K1O6hI6LscW3Ei+WW7EuvJK3dR7QP0TlbuuvsCPAVWsirzGWkj502j2T1xgF9RmAiqo)"
        R"(oFZFdZINxDwIbu8i+HwAAAAASUVORK5CYII=)"
        R"(" name="submit" alt="Donate" title="Donate">)",
    R"(<img alt="" width="1" height="1")"
        R"( src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7">)",
    R"(</p>)",
    R"(<input type="hidden" name="cmd" value="_donate">)",
    R"(<input type="hidden" name="button_id" value="VISTREL-START-PAGE">)",
    R"(</form>)",
    "",
    R"(</body>)",
    "",
    R"(</html>)",
};
// NOLINTEND(bugprone-suspicious-missing-comma)
// clang-format on

}  // namespace

const std::string& StartPageText() {
    static const std::string text = [] {
        std::string joined;
        for (std::string_view line : kLines) {
            joined.append(line);
            joined.append("\r\n");
        }
        return joined;
    }();
    return text;
}

}  // namespace vistrel
