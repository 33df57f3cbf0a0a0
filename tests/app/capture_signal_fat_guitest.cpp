// A termination signal during a batch into a FAT folder. FAT has no unnamed files, so each
// picture is written under a hidden name and renamed once whole: a signal there must leave no
// hidden file behind, and no picture without its line, as in any other folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/fat_folder.h"
#include "support/gui/batch_pictures.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

class SignalIntoFatFolderTest : public ::testing::TestWithParam<int> {
protected:
    testing::TempDir home;
    testing::HttpServer server;
    std::unique_ptr<testing::FatFolder> fat;  // unmounted before the home folder goes
};

TEST_P(SignalIntoFatFolderTest, NoHiddenFileIsLeftAndEachPictureHasItsLine) {
    std::string why_not;
    fat = testing::FatFolder::Mount(home.Path() / "fat.img", home.Path() / "fat", &why_not);
    if (!fat) GTEST_SKIP() << "no FAT folder can be mounted here: " << why_not;
    RecordProperty("fat_folder", fat->How());
    // The folder is one where the program cannot write unnamed files, as FAT is.
    const int unnamed = ::open(fat->Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const int unnamed_error = errno;
    if (unnamed >= 0) ::close(unnamed);
    ASSERT_LT(unnamed, 0) << fat->How() << " makes unnamed files";
    ASSERT_EQ(unnamed_error, EOPNOTSUPP) << fat->How() << ": " << strerror(unnamed_error);

    // Sent while a picture is being written, under the name it will leave behind if it is cut.
    testing::ExpectSignalCutsBatchShort(server, home.Path().string(), fat->Path() + "/out",
                                        GetParam(), testing::SignalMoment::kHiddenFileWritten);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalIntoFatFolderTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(sigabbrev_np(signal.param));
                         });

}  // namespace
}  // namespace vistrel
