/*
 * Keeps an operation's flag set while its Scope lives, then passes on the held navigation.
 */
#include "engine/webkit_view_operations.h"

#include <utility>

namespace vistrel {

ViewOperations::Scope::Scope(ViewOperations& operations, Kind kind)
    : operations_(&operations), kind_(kind) {
    operations.Flag(kind_) = true;
}

void ViewOperations::End(Kind kind) {
    // Cleared before Busy() is asked, which then sees only the other kind.
    Flag(kind) = false;
    std::optional<std::string> navigation;
    if (!Busy()) navigation = std::exchange(held_navigation_, std::nullopt);
    ended_(std::move(navigation));
}

}  // namespace vistrel
