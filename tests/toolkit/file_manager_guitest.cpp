// "Open Folder"'s request to the file manager, answered by a file manager of the test's own on
// a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/gui/file_manager_interface.h"
#include "support/gui/gui_wait.h"
#include "toolkit/gtk_notifications.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using testing::RunUntil;

// A private bus, one connection that is the file manager and one for the program.
class FileManagerTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, which is why it checks
    // each member before releasing it.
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        const char* address = g_test_dbus_get_bus_address(bus_);
        program_ = Connect(address);
        file_manager_ = Connect(address);
        ASSERT_NE(program_, nullptr);
        ASSERT_NE(file_manager_, nullptr);
    }
    // The object and the name are given up while their connection is still open, and both
    // connections are closed before the bus is stopped.
    void TearDown() override {
        if (registration_ != 0) {
            g_dbus_connection_unregister_object(file_manager_, registration_);
        }
        if (owner_ != 0) g_bus_unown_name(owner_);
        for (GDBusConnection* c : {program_, file_manager_}) {
            if (c != nullptr) {
                g_dbus_connection_close_sync(c, nullptr, nullptr);
                g_object_unref(c);
            }
        }
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Opens a private connection rather than the shared session one, so the two ends are separate
    // clients of the bus. The message bus flag makes GDBus register with the bus and get a unique
    // name. A failure gives null, which SetUp checks.
    static GDBusConnection* Connect(const char* address) {
        return g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    // Offers ShowItems on the bus; it records what it is asked and answers `reply_error`, or
    // success when that is empty.
    void StartFileManager(std::string reply_error) {
        reply_error_ = std::move(reply_error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(testing::kFileManagerInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char*,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                // The handler is a plain C callback without captures, so the fixture reaches it as
                // the user data given at registration.
                auto* self = static_cast<FileManagerTest*>(data);
                GVariantIter* uris = nullptr;
                const char* startup = nullptr;
                // The iterator is ours to free, while the strings are borrowed from the
                // parameters; emplace_back copies each address before they go.
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const char* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri)) self->asked_.emplace_back(uri);
                g_variant_iter_free(uris);
                if (self->reply_error_.empty()) {
                    // A null value sends an empty reply. Each invocation must be answered exactly
                    // once, and either call here takes it over.
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                } else {
                    g_dbus_method_invocation_return_dbus_error(invocation,
                                                               "org.freedesktop.DBus.Error.Failed",
                                                               self->reply_error_.c_str());
                }
            },
            nullptr,
            nullptr,
            {}};
        // The object is registered before the name is requested, so whoever sees the name owned
        // also finds the object.
        registration_ =
            g_dbus_connection_register_object(file_manager_, "/org/freedesktop/FileManager1",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration holds its own reference to the interface description, so the parsed
        // node can go now.
        g_dbus_node_info_unref(node);
        bool owned = false;
        owner_ = g_bus_own_name_on_connection(
            file_manager_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; },
            nullptr, &owned, nullptr);
        // The name is granted through a callback from the main loop, so the loop has to turn
        // before a request can reach this object.
        ASSERT_TRUE(RunUntil([&] { return owned; }, 5s));
    }

    // Asks for `item` to be shown and waits for the answer.
    std::optional<std::string> Show(const std::string& item) {
        // Tells no answer within 15 seconds (no value) from success (an empty string).
        std::optional<std::string> answer;
        ShowItemInFileManager(program_, item,
                              [&](const std::string& failure) { answer = failure; });
        RunUntil([&] { return answer.has_value(); }, 15s);
        return answer;
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* program_ = nullptr;
    GDBusConnection* file_manager_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    std::string reply_error_;
    std::vector<std::string> asked_;
};

// The path must arrive as a file URI with its space escaped: "Example Domain.PNG" becomes
// "Example%20Domain.PNG".
TEST_F(FileManagerTest, TheFileManagerIsAskedToShowThePictureByItsAddress) {
    StartFileManager("");
    const auto answer = Show("/home/ann/Vistrel/Example Domain.PNG");
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_EQ(*answer, "");
    EXPECT_EQ(asked_, std::vector<std::string>{"file:///home/ann/Vistrel/Example%20Domain.PNG"});
}

// Three failures in order: no owner of the name, an owner that refuses, and no connection. The
// first must come before StartFileManager, which takes the name until TearDown.
TEST_F(FileManagerTest, ARefusalOrNoFileManagerAtAllIsAFailureWithItsReason) {
    // Nobody owns the name yet.
    auto answer = Show("/home/ann/Vistrel/x.PNG");
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_NE(*answer, "");
    EXPECT_TRUE(asked_.empty());

    StartFileManager("cannot show that");
    answer = Show("/home/ann/Vistrel/x.PNG");
    ASSERT_TRUE(answer.has_value()) << "no answer";
    // Searched for rather than compared, since GDBus can put the error's name in front of the
    // text.
    EXPECT_NE(answer->find("cannot show that"), std::string::npos) << *answer;
    // Only the second request reached the handler, so the count is 1 after two calls.
    EXPECT_EQ(asked_.size(), 1u);

    // No bus, no file manager: said at once.
    answer.reset();
    // The main loop is not run after this call, so the check passes only if the callback is called
    // before the function returns.
    ShowItemInFileManager(nullptr, "/x.PNG", [&](const std::string& failure) { answer = failure; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(*answer, "");
}

}  // namespace
}  // namespace vistrel
