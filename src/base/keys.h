#pragma once

namespace vistrel {

// Character codes of the keys the window's handlers look at.
inline constexpr int kEnterKey = 13;

}  // namespace vistrel
