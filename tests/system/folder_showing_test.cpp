// "Open Folder": the file manager shows the picture selected, the folder opens where it cannot,
// and a message says so where nothing opens it.
#include "system/folder_showing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace {

// Each row is one path through the fallback chain, and all three recorders are checked after it.
// In the last row show_item fails with "ServiceUnknown" and open_folder with "No application is
// registered". The message holds only the second reason, after the line naming the folder.
TEST(ShowPictureInFolderTest, FileManagerFirstThenTheFolderThenAMessage) {
    struct Case {
        const char* name;
        bool has_file_manager;  // a FileManager1 service at all
        std::string show_failure;
        std::string open_failure;
        bool folder_opened;
        std::string message;
    };
    const std::string message_start = "Cannot open the folder /home/ann/Vistrel\r\n";
    const std::vector<Case> cases = {
        {"file manager shows it", true, "", "", false, ""},
        {"file manager refuses", true, "No such interface", "", true, ""},
        {"no file manager service", false, "", "", true, ""},
        {"nothing opens folders", true, "ServiceUnknown", "No application is registered", true,
         message_start + "No application is registered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh recorders for each case, so a call made in one row cannot satisfy the next.
        std::vector<std::string> shown;
        std::vector<std::string> opened;
        std::vector<std::string> messages;
        FolderOpeners ways;
        // Without a service show_item stays unset rather than failing, so the folder has to be
        // opened without any answer to wait for.
        if (c.has_file_manager) {
            ways.show_item = [&](const std::string& picture,
                                 std::function<void(const std::string&)> answer) {
                shown.push_back(picture);
                // Answers before returning, so the whole chain has run by the time
                // ShowPictureInFolder returns. An empty string means the picture was shown.
                answer(c.show_failure);
            };
        }
        ways.open_folder = [&](const std::string& folder) {
            opened.push_back(folder);
            return c.open_failure;
        };
        ShowPictureInFolder("/home/ann/Vistrel/Example.PNG", "/home/ann/Vistrel", ways,
                            [&](const std::string& message) { messages.push_back(message); });
        EXPECT_EQ(shown, c.has_file_manager
                             ? std::vector<std::string>{"/home/ann/Vistrel/Example.PNG"}
                             : std::vector<std::string>{});
        EXPECT_EQ(opened, c.folder_opened ? std::vector<std::string>{"/home/ann/Vistrel"}
                                          : std::vector<std::string>{});
        // An empty expected message means the callback is not called at all, not that it is called
        // with empty text.
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.message});
    }
}

// Covers a file manager that answers late, which the table above cannot show because its answers
// come at once.
TEST(ShowPictureInFolderTest, TheFallbackWaitsForTheFileManagersAnswer) {
    std::function<void(const std::string&)> pending;
    int opened = 0;
    FolderOpeners ways{.show_item =
                           [&](const std::string&, std::function<void(const std::string&)> answer) {
                               // Keeps the answer callback beyond this call, so the test decides
                               // when the reply arrives.
                               pending = std::move(answer);
                           },
                       .open_folder =
                           [&](const std::string&) {
                               ++opened;
                               return std::string{};
                           }};
    ShowPictureInFolder("/p/x.BMP", "/p", ways, [](const std::string&) {});
    EXPECT_EQ(opened, 0) << "the folder opened before the file manager answered";
    ASSERT_TRUE(pending);
    // Any non-empty text counts as a failure; only now may the count go from 0 to 1.
    pending("Timeout was reached");
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace vistrel
