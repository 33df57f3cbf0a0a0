#pragma once

#include <string>

#include "browsing/browser.h"
#include "capture/snapshot.h"
#include "controls/shell.h"

namespace vistrel {

// The notification after a snapshot saved at `path`: "Saved <file name>", the folder, and what
// the page had not delivered yet when the picture was taken.
SavedNotice MakeSavedNotice(const std::string& path, const MissingContent& missing);

}  // namespace vistrel
