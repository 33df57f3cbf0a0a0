#pragma once

#include <giomm/application.h>

#include "controls/shell.h"

namespace vistrel {

// Sends `notice` as `application`'s desktop notification, clicked or with its buttons opening
// the picture or its folder in the desktop's default programs (through the portal when
// sandboxed: GIO chooses). Each notice replaces the one before. Sends nothing while the
// application has no session bus; without a notification service the notice is simply lost.
void SendSavedNotice(Gio::Application& application, const SavedNotice& notice);

}  // namespace vistrel
