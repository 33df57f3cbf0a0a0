#include "system/folder_showing.h"

namespace vistrel {

void ShowPictureInFolder(const std::string& picture, const std::string& folder,
                         const FolderOpeners& ways,
                         const std::function<void(const std::string& message)>& cannot) {
    const auto open_instead = [folder, open_folder = ways.open_folder, cannot] {
        const std::string failure =
            open_folder ? open_folder(folder) : std::string("no program opens folders");
        if (!failure.empty() && cannot) {
            cannot("Cannot open the folder " + folder + "\r\n" + failure);
        }
    };
    if (!ways.show_item) {
        open_instead();
        return;
    }
    ways.show_item(picture, [open_instead](const std::string& failure) {
        if (!failure.empty()) open_instead();
    });
}

}  // namespace vistrel
