// Start-up: option lists, the user folder and the start page.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "base/app_error.h"
#include "base/picture_format.h"
#include "capture/capture_option_table.h"
#include "capture/destination_folder.h"
#include "mainwindow/form1.h"
#include "system/atomic_file.h"

namespace vistrel {

namespace {

bool EntryPresent(const std::string& path) {
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

void MakeFolderOrThrow(const std::string& path) {
    if (const std::error_code failure = MakeFolder(path)) {
        throw AppError(error_number::kFileAccess,
                       "Path/File access error: cannot make the folder \"" + path + "\"",
                       SystemCause(failure, path));
    }
}

// Written like a picture, as a new file put in place whole: a symbolic link at the path is
// replaced, never followed, and a failure leaves the old page.
void WriteStartPage(const std::string& path, const std::string& text) {
    try {
        AtomicFile file(path);
        file.Write(text.data(), text.size());
        file.Write("\r\n", 2);
        file.Commit();
    } catch (const std::system_error& error) {
        throw AppError(error_number::kFileAccess,
                       "Path/File access error: cannot write the start page \"" + path + "\"",
                       SystemCause(error.code(), path));
    }
}

}  // namespace

std::string ProfileFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    // The account's own home folder, from the password database.
    std::vector<char> buffer(16384);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

void Form1::Form_Load() {
    StartLayout();

    for (const std::uint8_t quality : kJpegQualityChoices) {
        CboJpegQuality.AddItem(std::to_string(quality));
    }
    CboJpegQuality.SetListIndex(static_cast<int>(
        std::find(kJpegQualityChoices.begin(), kJpegQualityChoices.end(), kDefaultJpegQuality) -
        kJpegQualityChoices.begin()));

    for (const PictureFormatInfo& format : kPictureFormats) {
        CboFileType.AddItem(std::string(format.list_entry));
    }
    CboFileType.SetListIndex(0);

    FCopy = 0;
    sPathUser = ProfileFolder();
    sDirName = UserFolder(sPathUser);

    // The user folder and its AppFiles, as far as they are missing; an entry of either name
    // counts as there.
    const std::string app_files = sDirName + "/AppFiles";
    if (!EntryPresent(sDirName) || !EntryPresent(app_files)) MakeFolderOrThrow(app_files);

    // What a killed run left in the folders this one writes (file systems without unnamed
    // files keep a hidden file of each picture or page being written).
    RemoveLeftoversOfEndedRuns(app_files);
    RemoveLeftoversOfEndedRuns(sDirName);
    WriteStartPage(app_files + "/Start.htm", Text1.Text());

    TxtFolder.SetText(sDirName);
    WebBrowser1.Navigate(sDirName + "/AppFiles" + "/Start.htm");
    shell_.Show();
}

}  // namespace vistrel
