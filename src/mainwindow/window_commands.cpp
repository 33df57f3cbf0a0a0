// The window's keys and the ways to pick the destination folder besides typing it.
#include "capture/destination_folder.h"
#include "mainwindow/form1.h"
#include "system/file_system.h"

namespace vistrel {

void Form1::Form_KeyCommand(WindowCommand command) {
    switch (command) {
        case WindowCommand::kSnapshot:
            // As a press of the button: nothing while it is disabled, a snapshot included.
            CmndSnapShot.Click();
            break;
        case WindowCommand::kClose:
            shell_.CloseWindow();
            break;
    }
}

void Form1::TxtFolder_IconPress() {
    shell_.ChooseFolder(ExpandHomeFolder(TxtFolder.Text(), ProfileFolder()),
                        [this](const std::string& chosen) { TxtFolder.SetText(chosen); });
}

bool Form1::TxtFolder_Drop(const std::string& path) {
    if (!FolderExists(path)) return false;
    TxtFolder.SetText(path);
    return true;
}

}  // namespace vistrel
