#pragma once

// The fixture of the tests of `vistrel --service`: a private session bus (GLib's test bus), a
// HOME and a local HTTP server of the test's own, and the service started on that bus.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace vistrel::testing {

class CaptureServiceBusTest : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;
    using Environment = std::map<std::string, std::optional<std::string>>;

    void SetUp() override;
    void TearDown() override;

    // HOME and the bus's address, for the program's runs.
    Environment Env() const;

    // Starts `vistrel --service`, ending after `idle_seconds` without work, and waits until it
    // owns its name.
    void StartService(int idle_seconds);
    bool ServiceOwnsName();
    // The service answers what callers ask before they hand a batch over.
    bool ServiceAnswersCallers();
    // Whether the service has ended; its wait status is then in `service_status_`.
    bool ServiceEnded();

    TempDir home_;
    HttpServer server_;
    GTestDBus* bus_ = nullptr;
    GDBusConnection* watcher_ = nullptr;
    std::string address_;
    pid_t service_ = -1;
    int service_status_ = -1;
    Clock::time_point started_;
};

}  // namespace vistrel::testing
