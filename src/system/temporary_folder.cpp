#include "system/temporary_folder.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "base/app_error.h"
#include "base/glib_holders.h"

namespace vistrel {

TemporaryFolder::TemporaryFolder(const std::string& for_what) {
    GError* error = nullptr;
    const GCharPtr made(g_dir_make_tmp("vistrel-XXXXXX", &error));
    if (!made) {
        const GErrorPtr failure(error);
        throw AppError(error_number::kFileAccess,
                       "No folder for " + for_what + ": " + failure->message);
    }
    path_ = made.get();
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vistrel
