#include "capture/destination_folder.h"

namespace vistrel {

std::string ExpandHomeFolder(const std::string& folder, const std::string& home) {
    if (home.empty() || folder.empty() || folder[0] != '~') return folder;
    if (folder.size() > 1 && folder[1] != '/') return folder;
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (folder.size() == 1) return base;
    // "~/x" in a home of "/" is "/x", not "//x".
    if (base == "/") base.clear();
    return base + folder.substr(1);
}

}  // namespace vistrel
