/*
 * Runs the capture service as a child process on a private session bus and watches it from a
 * separate connection. SetUp brings up the bus and the watcher, which the later questions go
 * through. StartService then forks the program and returns once the service owns its name and
 * answers a call. ServiceEnded and TearDown share the child's process id, which is positive only
 * while a child is still to be reaped.
 */
#include "support/gui/capture_service_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/gui/program_run.h"

namespace vistrel::testing {

void CaptureServiceBusTest::SetUp() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // GLib's test bus takes the display away; the service draws on it.
    const char* display = g_getenv("DISPLAY");
    // Copied before the bus starts, because the pointer from the environment may not survive the
    // variable's removal.
    const std::string kept = display != nullptr ? display : "";
    g_test_dbus_up(bus_);
    if (display != nullptr) g_setenv("DISPLAY", kept.c_str(), TRUE);
    address_ = g_test_dbus_get_bus_address(bus_);
    watcher_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(watcher_, nullptr);
}

void CaptureServiceBusTest::TearDown() {
    // After ServiceEnded has reaped the child the id is -1, so no signal goes to a process that
    // may have taken over the number.
    if (service_ > 0) {
        ::kill(service_, SIGKILL);
        ::waitpid(service_, nullptr, 0);
    }
    g_dbus_connection_close_sync(watcher_, nullptr, nullptr);
    g_object_unref(watcher_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
}

CaptureServiceBusTest::Environment CaptureServiceBusTest::Env() const {
    return {{"HOME", home_.Path().string()}, {"DBUS_SESSION_BUS_ADDRESS", address_}};
}

void CaptureServiceBusTest::StartService(int idle_seconds) {
    const std::string idle = std::to_string(idle_seconds);
    const std::string program = VistrelProgram();
    service_ = ::fork();
    ASSERT_GE(service_, 0);
    // In the child, execl returns only on failure; _exit then ends it at once, so it never runs on
    // as a second copy of the test.
    if (service_ == 0) {
        ::setenv("HOME", home_.Path().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        ::setenv("VISTREL_TEST_SERVICE_IDLE_SECONDS", idle.c_str(), 1);
        ::execl(program.c_str(), program.c_str(), "--service", nullptr);
        ::_exit(127);
    }
    started_ = Clock::now();
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!ServiceOwnsName() && Clock::now() < limit) {
        // Notices a service that died early, instead of polling every 50 ms for the full 60 s.
        ASSERT_FALSE(ServiceEnded()) << "the service ended before it owned its name";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ServiceOwnsName());
    // Once it owns its name it answers what callers ask first: a caller in between would
    // capture itself.
    ASSERT_TRUE(ServiceAnswersCallers());
}

bool CaptureServiceBusTest::ServiceAnswersCallers() {
    // Without auto-start, the question cannot itself cause the bus to launch a service. An error
    // or a reply of another type gives null and counts as no answer.
    GVariant* reply = g_dbus_connection_call_sync(
        watcher_, "org.vistrel.Vistrel", "/org/vistrel/Vistrel/Batches",
        "org.vistrel.Vistrel.Batches", "Version", nullptr, G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

bool CaptureServiceBusTest::ServiceOwnsName() {
    // This asks the bus, not the service, so it gets an answer even before the service is there.
    GVariant* reply = g_dbus_connection_call_sync(
        watcher_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.vistrel.Vistrel"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

bool CaptureServiceBusTest::ServiceEnded() {
    if (service_ <= 0) return true;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs. Once it gives the id the child is reaped
    // and cannot be waited for again, so the status is kept and later calls return true straight
    // away.
    if (::waitpid(service_, &status, WNOHANG) != service_) return false;
    service_status_ = status;
    service_ = -1;
    return true;
}

}  // namespace vistrel::testing
