/*
 * Answers HTTP requests on the loopback address from background threads: one accepts connections
 * and starts a thread for each, which reads a single request, records it, looks up the answer and
 * closes the connection. `mutex_` guards the answers, the records, the thread list and
 * `stopping_`, so a test can change answers or read counts meanwhile. Stopping needs two signals
 * because threads block in two ways: the wake pipe ends those in poll, the condition variable
 * those holding an answer back.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace vistrel::testing {

namespace {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// One send may take only part of the bytes, so it goes on from where the last one stopped.
// MSG_NOSIGNAL turns a client that has hung up into an error return; without it SIGPIPE could end
// the whole test process.
void SendAll(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// The header fields after the request line, names in lower case, values trimmed.
HttpServer::Headers HeaderFields(const std::string& request) {
    HttpServer::Headers fields;
    // Each round starts on the line end before the next field and steps over its two bytes. For
    // "GET / HTTP/1.1\r\nAccept: a\r\n\r\n" that is 14, so the field runs from 16 to 25; the next
    // line would start at 27, where another line end stands, and this empty line ends the loop.
    std::size_t start = request.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const auto end = request.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        const std::string line = request.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // std::tolower is defined only for unsigned char values and EOF, hence the inner cast.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto value_start = line.find_first_not_of(" \t", colon + 1);
            // A field sent twice keeps its last value.
            fields[name] = value_start == std::string::npos ? "" : line.substr(value_start);
        }
        start = end;
    }
    return fields;
}

}  // namespace

// The thread starts last, once the listener, port and pipe it uses are there. The destructor does
// not run when a constructor throws, so each failing step closes the listener itself.
HttpServer::HttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0) {
        close(listener_);
        throw std::runtime_error("bind or listen on 127.0.0.1 failed");
    }
    // Port 0 let the system choose at bind; this asks which port it took.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        close(listener_);
        throw std::runtime_error("pipe failed");
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined first, so no handler can be added once the list is swapped out. The
// handlers are joined without the lock, because they need it themselves to finish. The descriptors
// are closed last, when no thread uses them.
HttpServer::~HttpServer() {
    {
        // Set under the lock, so a handler cannot test the flag and then miss the notification
        // before it sleeps.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopping_cv_.notify_all();
    const char byte = 0;
    // No thread reads this byte, so the pipe stays readable and ends every poll on it, including
    // ones that start later.
    [[maybe_unused]] const ssize_t ignored = write(wake_[1], &byte, 1);
    acceptor_.join();
    std::vector<std::thread> handlers;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        handlers.swap(handlers_);
    }
    for (auto& handler : handlers) handler.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string HttpServer::Url(const std::string& path) const { return "http://" + HostAndPort(path); }

std::string HttpServer::HostAndPort(const std::string& path) const {
    return "127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::Serve(const std::string& path, Response response) {
    const std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = std::move(response);
}

void HttpServer::Serve(const std::string& path, std::string body, std::string content_type) {
    Response response;
    response.body = std::move(body);
    response.content_type = std::move(content_type);
    Serve(path, std::move(response));
}

std::vector<HttpServer::Headers> HttpServer::RequestHeaders(const std::string& path) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Looks up with find, so asking about an unknown path adds no entry for it.
    const auto it = headers_.find(path);
    return it == headers_.end() ? std::vector<Headers>() : it->second;
}

int HttpServer::RequestCount(const std::string& path) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

void HttpServer::AcceptLoop() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // The wake pipe is checked first, so stopping wins over a connection that is waiting.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // The flag is tested under the same lock that guards the list, so no handler is started
        // after stopping has begun. Finished threads stay in the list until the destructor joins
        // them.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            close(connection);
            return;
        }
        handlers_.emplace_back([this, connection] { Handle(connection); });
    }
}

void HttpServer::Handle(int connection) {
    // One request per connection; "Connection: close" tells the client so.
    std::string request;
    char buffer[4096];
    // Reads up to the empty line that ends the header fields and does not wait for a body. The
    // size is tested before each read, so a request holds at most 65535 + 4096 = 69631 bytes.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The 5 seconds bound each silence, not the whole request. A timeout, an error or the
        // server stopping closes the connection unanswered.
        if (poll(fds, 2, 5000) <= 0 || fds[1].revents != 0) {
            close(connection);
            return;
        }
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(connection);
            return;
        }
        request.append(buffer, static_cast<std::size_t>(n));
    }

    const auto method_end = request.find(' ');
    // With no space at all, `method_end` + 1 wraps round to 0 and this search fails as well, so
    // testing both afterwards is enough.
    const auto target_end = request.find(' ', method_end + 1);
    if (method_end == std::string::npos || target_end == std::string::npos) {
        close(connection);
        return;
    }
    const std::string method = request.substr(0, method_end);
    std::string path = request.substr(method_end + 1, target_end - method_end - 1);
    // "/a?x=1#y" becomes "/a", the form under which answers are found and requests are recorded.
    if (const auto query = path.find_first_of("?#"); query != std::string::npos) {
        path.erase(query);
    }

    Response response;
    bool found = false;
    {
        // The request is recorded before any holding back, so a test can see that a stalled one
        // has arrived. The answer is copied out, so Serve may replace it while this request waits.
        std::unique_lock<std::mutex> lock(mutex_);
        ++counts_[path];
        const Headers fields = HeaderFields(request);
        headers_[path].push_back(fields);
        if (const auto it = responses_.find(path); it != responses_.end()) {
            response = it->second;
            found = true;
        }
        // For an unknown path `response` is still the default, which has no variants, so the loop
        // does nothing.
        for (const auto& variant : response.variants) {
            const auto field = fields.find(variant.header);
            if (field != fields.end() && field->second.find(variant.part) != std::string::npos) {
                response.body = variant.body;
                break;
            }
        }
        // Both waits release the mutex, so other requests and the test go on meanwhile. A stall
        // takes precedence over a delay, and stopping cuts either short.
        if (found && response.stall) {
            stopping_cv_.wait(lock, [this] { return stopping_; });
        } else if (found && response.delay.count() > 0) {
            stopping_cv_.wait_for(lock, response.delay, [this] { return stopping_; });
        }
        if (stopping_) {
            lock.unlock();
            close(connection);
            return;
        }
    }
    if (!found) {
        response = Response{};
        response.status = 404;
        response.body = "<!DOCTYPE html><title>Not found</title><p>Not found: " + path;
    }

    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    head += "Content-Type: " + response.content_type + "\r\n";
    // HEAD is told the length of the body it would have got, though none is sent.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    SendAll(connection, method == "HEAD" ? head : head + response.body);
    shutdown(connection, SHUT_WR);
    close(connection);
}

}  // namespace vistrel::testing
