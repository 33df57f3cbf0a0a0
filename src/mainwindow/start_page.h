#pragma once

#include <string>

namespace vistrel {

// The built-in start page: an HTML document of 55 lines of 7-bit ASCII, 3001 characters in all,
// each line ended by CR LF. Start-up writes it to "Start.htm" at every start.
const std::string& StartPageText();

}  // namespace vistrel
