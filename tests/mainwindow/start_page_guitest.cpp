// The start page as the browser engine shows it, from the file start-up writes: its title, its
// inline pictures, and no request that could leave the machine.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/start_page.h"
#include "support/gui/gui_wait.h"
#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::ReadFileBytes;
using testing::RunUntil;
using testing::TempDir;
using testing::WriteFileBytes;

std::string Scheme(const std::string& uri) {
    const std::size_t colon = uri.find(':');
    return colon == std::string::npos ? std::string() : uri.substr(0, colon);
}

// A bare web view in a window, recording the address of every resource it starts to load.
class BareWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gtk::init_gtkmm_internals();
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(1024, 768);
        // The window owns the view from here on.
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_window_set_child(window_->gobj(), GTK_WIDGET(view_));
        g_signal_connect(view_, "resource-load-started", G_CALLBACK(&OnResourceLoadStarted), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&OnLoadFailed), this);
        window_->present();
    }

    void TearDown() override {
        g_signal_handlers_disconnect_by_data(view_, this);
        window_.reset();
    }

    // Loads a file by its file URI and waits until the engine has finished with it.
    void LoadFile(const std::string& path) {
        std::unique_ptr<gchar, decltype(&g_free)> uri(
            g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
        ASSERT_NE(uri, nullptr);
        webkit_web_view_load_uri(view_, uri.get());
        ASSERT_TRUE(RunUntil([this] { return finished_; })) << "the page never finished loading";
        ASSERT_FALSE(failed_);
    }

    // The result of a script in the page, as text.
    std::string Evaluate(const std::string& script) {
        struct Answer {
            bool done = false;
            std::string text;
            std::string error;
        } answer;
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Answer*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                if (value != nullptr) {
                    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value),
                                                                  &g_free);
                    out->text = text.get();
                    g_object_unref(value);
                } else {
                    out->error = error != nullptr ? error->message : "no value";
                    g_clear_error(&error);
                }
                out->done = true;
            },
            &answer);
        // The answer refers to this frame: wait for it whatever happens.
        RunUntil([&answer] { return answer.done; }, std::chrono::hours(1));
        EXPECT_EQ(answer.error, "") << script;
        return answer.text;
    }

    // Addresses that are neither the machine's own files nor inline data.
    std::vector<std::string> RequestsOffTheMachine() const {
        std::vector<std::string> off;
        for (const std::string& uri : requested_) {
            const std::string scheme = Scheme(uri);
            if (scheme != "file" && scheme != "data") off.push_back(uri);
        }
        return off;
    }

    std::unique_ptr<Gtk::Window> window_;
    WebKitWebView* view_ = nullptr;
    std::vector<std::string> requested_;
    bool finished_ = false;
    bool failed_ = false;

private:
    static void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request,
                                      gpointer self) {
        static_cast<BareWebViewTest*>(self)->requested_.push_back(
            webkit_uri_request_get_uri(request));
    }
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<BareWebViewTest*>(self)->finished_ = true;
    }
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
        static_cast<BareWebViewTest*>(self)->failed_ = true;
        return FALSE;
    }
};

TEST_F(BareWebViewTest, StartPageFileShowsItsTitleAndPicturesWithoutLeavingTheMachine) {
    TempDir dir;
    const std::string path = dir.File("Start.htm");
    WriteFileBytes(path, StartPageText() + "\r\n");
    const std::string written = ReadFileBytes(path);
    ASSERT_EQ(written.size(), 3003u);
    ASSERT_EQ(written.substr(written.size() - 4), "\r\n\r\n");

    LoadFile(path);

    // The title can reach this side after the load has finished.
    RunUntil([this] { return webkit_web_view_get_title(view_) != nullptr; },
             std::chrono::seconds(5));
    EXPECT_STREQ(webkit_web_view_get_title(view_), "Vistrel !! ... V 1.0.0");
    // The watcher saw the page itself, so it was listening.
    ASSERT_FALSE(requested_.empty());
    EXPECT_EQ(Scheme(requested_.front()), "file");
    EXPECT_EQ(RequestsOffTheMachine(), std::vector<std::string>{});
    // Both pictures came from the page itself.
    int inline_pictures = 0;
    for (const std::string& uri : requested_) inline_pictures += uri.starts_with("data:image/");
    EXPECT_EQ(inline_pictures, 2);

    // The engine read the markup as meant: the name's sizes and colour, the inline 1 x 1
    // picture and the button picture decoded, the form opening its answer in a new window.
    EXPECT_EQ(Evaluate("[...document.querySelectorAll('p > b > font > span[style]')]"
                       ".map(s => Math.round(parseFloat(getComputedStyle(s).fontSize) * 0.75)"
                       " + 'pt ' + getComputedStyle(s).color).join('; ')"),
              "80pt rgb(0, 0, 255); 50pt rgb(0, 0, 255); 80pt rgb(0, 0, 255)");
    EXPECT_EQ(Evaluate("[...document.querySelectorAll('p > b > font > span[style]')]"
                       ".map(s => s.textContent).join('')"),
              "Vistrel !!");
    EXPECT_EQ(Evaluate("[...document.images].map(i => i.complete + ' ' + i.naturalWidth + 'x'"
                       " + i.naturalHeight).join('; ')"),
              "true 1x1");
    // The button shows its picture, at the picture's size.
    EXPECT_EQ(
        Evaluate("(() => { const b = document.querySelector('input[type=image]');"
                 " const p = new Image(); p.src = b.src;"
                 " return p.complete + ' ' + (p.naturalWidth > 0) + ' '"
                 " + (b.offsetWidth === p.naturalWidth && b.offsetHeight === p.naturalHeight);"
                 " })()"),
        "true true true");
    EXPECT_EQ(Evaluate("(() => { const f = document.forms; return f.length + ' ' + f[0].method"
                       " + ' ' + f[0].target + ' ' + new URL(f[0].action).hostname + ' '"
                       " + f[0].querySelectorAll('input[type=hidden]').length; })()"),
              "1 post _blank donate.example.org 2");
    EXPECT_EQ(Evaluate("document.querySelector('meta[http-equiv=\"Content-Language\"]').content"),
              "en-us");
}

// A port of this machine that nothing listens on (the engine refuses well-known ones such as 9).
int ClosedLoopbackPort() {
    std::unique_ptr<GSocket, decltype(&g_object_unref)> socket(
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr),
        &g_object_unref);
    std::unique_ptr<GInetAddress, decltype(&g_object_unref)> loopback(
        g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4), &g_object_unref);
    std::unique_ptr<GSocketAddress, decltype(&g_object_unref)> any_port(
        g_inet_socket_address_new(loopback.get(), 0), &g_object_unref);
    if (!socket || !g_socket_bind(socket.get(), any_port.get(), FALSE, nullptr)) return 0;
    std::unique_ptr<GSocketAddress, decltype(&g_object_unref)> bound(
        g_socket_get_local_address(socket.get(), nullptr), &g_object_unref);
    if (!bound) return 0;
    return g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
}

// The watch above would catch a page that asks a host for something. Here the picture is asked
// of a closed port of this machine, so the request cannot leave it either.
TEST_F(BareWebViewTest, WatchReportsAPictureAskedOfAHost) {
    const int port = ClosedLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string picture = "http://127.0.0.1:" + std::to_string(port) + "/p.gif";
    TempDir dir;
    const std::string path = dir.File("remote.htm");
    WriteFileBytes(path, "<html><head><title>t</title></head><body><img src=\"" + picture +
                             "\"></body></html>\r\n");

    LoadFile(path);

    EXPECT_EQ(RequestsOffTheMachine(), std::vector<std::string>{picture});
}

}  // namespace
}  // namespace vistrel
