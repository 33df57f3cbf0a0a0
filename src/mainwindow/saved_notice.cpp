/*
 * Splits the saved path at its last slash into file name and folder, and builds the notification
 * from them.
 */
#include "mainwindow/saved_notice.h"

namespace vistrel {

SavedNotice MakeSavedNotice(const std::string& path, const MissingContent& missing) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // "/a.png" leaves an empty folder, which means the root; a bare "a.png" got "." above.
    if (folder.empty()) folder = "/";

    SavedNotice notice;
    notice.title = "Saved " + name;
    notice.body = "In " + folder;
    if (missing.Any()) notice.body += "\n" + MissingText(missing);
    notice.picture = path;
    notice.folder = folder;
    return notice;
}

}  // namespace vistrel
