#include "mainwindow/saved_notice.h"

#include <vector>

namespace vistrel {

namespace {

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string MissingText(const MissingContent& missing) {
    if (missing.unknown) return "The page had not finished loading when it was drawn.";
    std::vector<std::string> parts;
    if (missing.images > 0) parts.push_back(Counted(missing.images, "image", "images"));
    if (missing.frames > 0) parts.push_back(Counted(missing.frames, "frame", "frames"));
    if (missing.fonts) parts.emplace_back("web fonts");
    std::string text = "Still missing when it was drawn: ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text + ".";
}

SavedNotice MakeSavedNotice(const std::string& path, const MissingContent& missing) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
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
