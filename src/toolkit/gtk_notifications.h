#pragma once

#include <giomm/application.h>

#include <functional>
#include <string>

#include "controls/shell.h"

namespace vistrel {

// Asks the file manager on `bus` (the FileManager1 service: Nautilus, Dolphin, Nemo, Thunar,
// ...) to open the folder of `item` with it selected; `answer` gets an empty text once it has,
// else the reason (no such service, no bus).
void ShowItemInFileManager(GDBusConnection* bus, const std::string& item,
                           std::function<void(const std::string& failure)> answer);

// Sends `notice` as `application`'s desktop notification: clicked or with "Open Picture" it
// opens the picture in the desktop's default program (through the portal when sandboxed: GIO
// chooses); "Open Folder" has the file manager show the picture selected, or opens its folder
// where no file manager offers that. When nothing opens, `cannot_open` gets the message that
// says so. Each notice replaces the one before. Sends nothing while the application has no
// session bus; without a notification service the notice is simply lost.
void SendSavedNotice(Gio::Application& application, const SavedNotice& notice,
                     std::function<void(const std::string& message)> cannot_open);

// Failures to open are told on the terminal again, for when the receiver of `cannot_open` goes.
void ForgetOpenFailureReceiver();

}  // namespace vistrel
