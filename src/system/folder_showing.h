#pragma once

#include <functional>
#include <string>

namespace vistrel {

// The ways to show a saved picture in its folder, each answering with an empty text when it
// worked or the reason it did not.
struct FolderOpeners {
    // Asks the file manager to open the folder with the picture selected; answers later.
    std::function<void(const std::string& picture,
                       std::function<void(const std::string& failure)> answer)>
        show_item;
    // Opens the folder in the desktop's default program for folders.
    std::function<std::string(const std::string& folder)> open_folder;
};

// "Open Folder": the file manager shows `picture` selected; where none offers that, `folder` is
// opened; where nothing can open it either, `cannot` gets the message that says so.
void ShowPictureInFolder(const std::string& picture, const std::string& folder,
                         const FolderOpeners& ways,
                         const std::function<void(const std::string& message)>& cannot);

}  // namespace vistrel
