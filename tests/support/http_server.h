#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vistrel::testing {

// A small HTTP/1.1 server for tests, bound to 127.0.0.1 on a port the system chooses, serving
// in threads of its own. It answers GET and HEAD for the paths it was given (the query is
// ignored when matching), 404 for others, and counts the requests for each path. A response can
// be held back for a while, or until the server stops, to stand for a stalled resource.
class HttpServer {
public:
    struct Response {
        std::string body;
        std::string content_type = "text/html; charset=utf-8";
        int status = 200;
        // Extra header lines, e.g. {"Cache-Control", "max-age=3600"}.
        std::vector<std::pair<std::string, std::string>> headers;
        // How long to wait before answering.
        std::chrono::milliseconds delay{0};
        // Never answer; the connection stays open until the server stops.
        bool stall = false;
        // Another body for requests whose header field `header` (a name in lower case) holds
        // `part`; the first that fits answers.
        struct Variant {
            std::string header;
            std::string part;
            std::string body;
        };
        std::vector<Variant> variants = {};
    };
    // A request's header fields, names in lower case.
    using Headers = std::map<std::string, std::string>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string Url(const std::string& path) const;
    // "127.0.0.1:<port>" followed by `path`: an address without a scheme.
    std::string HostAndPort(const std::string& path) const;

    // Sets (or replaces) what `path` answers. Safe while the server runs.
    void Serve(const std::string& path, Response response);
    void Serve(const std::string& path, std::string body,
               std::string content_type = "text/html; charset=utf-8");

    // How many requests for `path` have arrived so far (stalled ones included).
    int RequestCount(const std::string& path) const;
    // The header fields of each request for `path` so far, in the order they came.
    std::vector<Headers> RequestHeaders(const std::string& path) const;

private:
    void AcceptLoop();
    void Handle(int connection);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_cv_;
    bool stopping_ = false;
    std::map<std::string, Response> responses_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::vector<Headers>> headers_;

    std::thread acceptor_;
    std::vector<std::thread> handlers_;  // guarded by mutex_
};

}  // namespace vistrel::testing
