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

// Adds the actions the saved notices name to `application`: "open-uri" and "show-in-folder", each
// with the picture's path as its target. Added at start-up, so that the desktop's notification
// service can activate them through the bus (org.freedesktop.Application.ActivateAction) in any
// run of the program, also in one the bus started for them.
void AddSavedNoticeActions(Gio::Application& application);

// Sends `notice` as `application`'s desktop notification: clicked or with "Open Picture" it
// opens the picture in the desktop's default program (through the portal when sandboxed: GIO
// chooses); "Open Folder" has the file manager show the picture selected, or opens its folder
// where no file manager offers that. When nothing opens, `cannot_open` gets the message that
// says so, until `receiver` (the window that sent it) forgets it or another notice comes. Each
// notice replaces the one before. Sends nothing while the application has no session bus;
// without a notification service the notice is simply lost.
void SendSavedNotice(Gio::Application& application, const SavedNotice& notice, const void* receiver,
                     std::function<void(const std::string& message)> cannot_open);

// Failures to open are told on the terminal again, for when `receiver` goes; a later notice's
// receiver stays.
void ForgetOpenFailureReceiver(const void* receiver);

}  // namespace vistrel
