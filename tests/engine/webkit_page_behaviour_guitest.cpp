// The browser layer over pages that misbehave or ask for more than a page: scripts that never
// yield, dialogs, new windows, printing, a web process that dies, and the default fonts.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/surface.h"
#include "engine/webkit_browser.h"
#include "support/gui/browser_window.h"
#include "support/gui/gui_wait.h"
#include "support/http_server.h"
#include "support/task_runner.h"
#include "support/web_processes.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

int Elapsed(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool HasTitle(BrowserWindow& window, const std::string& title) {
    return window.Browser().LocationName() == title;
}

bool StatusSaid(const BrowserWindow& window, const std::string& part) {
    const auto& texts = window.StatusTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

// A page whose script never gives the web process back, at one of three moments; afterwards
// another address loads, in a fresh web process, without the program being restarted.
TEST(WebKitPageBehaviourTest, APageThatNeverYieldsGivesWayToTheNextAddress) {
    struct Case {
        const char* name;
        const char* script;
        bool completes;  // the page's own load ends before the loop starts
        bool resize;     // the loop starts when the view is resized
    };
    const Case cases[] = {
        {"at load", "while (true) {}", false, false},
        {"from a timer", "setTimeout(() => { while (true) {} }, 300);", true, false},
        {"in a resize handler", "addEventListener('resize', () => { while (true) {} });", true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFiles pages;
        const std::string hung = pages.Write(
            "hung.html", Page("Hung", std::string("<p>busy<script>") + c.script + "</script>"));
        const std::string other = pages.Write(
            "other.html", Page("Other", "<style>html{background:#00ff00}</style><p>other"));
        BrowserWindow window;
        WebKitBrowser& browser = window.Browser();
        if (c.completes) {
            ASSERT_TRUE(window.Load(hung));
        } else {
            // Committed, but neither its title nor its end come.
            browser.Navigate(hung);
            RunFor(1s);
            ASSERT_EQ(webkit_web_view_get_uri(window.View()), pages.Uri("hung.html"));
        }
        if (c.resize) browser.SetWidth(700);
        RunFor(800ms);
        // The page is stuck: its size cannot be read, and says so.
        const auto read_start = Clock::now();
        try {
            RunTask(browser.BodyScrollSize());
            ADD_FAILURE() << "read the size of a page that does not answer";
        } catch (const AppError& error) {
            EXPECT_NE(error.Description().find("not responding"), std::string::npos)
                << error.Description();
        }
        EXPECT_LT(Elapsed(read_start), 8000);

        // Known not to answer, the old web process is ended at once, not after the engine's
        // own 3 s.
        int ended_within = 0;
        const gulong watch =
            g_signal_connect_swapped(window.View(), "web-process-terminated",
                                     G_CALLBACK(+[](int* count) { ++*count; }), &ended_within);
        browser.Navigate(other);
        g_signal_handler_disconnect(window.View(), watch);
        EXPECT_EQ(ended_within, 1) << "the old web process was not ended with the navigation";
        ASSERT_TRUE(RunUntil([&] { return HasTitle(window, "Other"); }, 15s))
            << "the next address did not load";
        Surface into(700, 600);
        EXPECT_TRUE(RunTask(browser.DrawView(into)).Drawn());
        EXPECT_EQ(ColourName(PixelAt(into, 10, 300)), "#00ff00");
        EXPECT_FALSE(StatusSaid(window, "The page stopped")) << "our own ending is no crash";
    }
}

// The same when nothing of ours has asked the page anything yet: the engine finds the web
// process unresponsive 3 s after the navigation, and the navigation goes on in a fresh one.
TEST(WebKitPageBehaviourTest, ANavigationStuckBehindABusyPageGoesOnInAFreshProcess) {
    PageFiles pages;
    const std::string hung = pages.Write(
        "hung.html", Page("Hung", "<script>setTimeout(() => { while (true) {} }, 100);</script>"));
    const std::string other = pages.Write("other.html", Page("Other", "<p>other"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(hung));
    RunFor(300ms);
    const auto start = Clock::now();
    ASSERT_TRUE(window.Load(other, 15s));
    EXPECT_LT(Elapsed(start), 8000);
    EXPECT_TRUE(RunUntil([&] { return HasTitle(window, "Other"); }, 3s));
}

// Outside a snapshot the engine shows the page's dialog in the view; while it waits for its
// answer nothing can be read from the page, and the reason names the question. A new address
// dismisses it, as a browser does, and loads.
TEST(WebKitPageBehaviourTest, AnOpenDialogIsNamedAndDismissedByTheNextAddress) {
    struct Case {
        const char* call;
        const char* answer;  // what the page's call gave when the dialog was dismissed
    };
    const Case cases[] = {{"alert", "undefined"}, {"confirm", "false"}, {"prompt", "null"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The answer is kept for the next page of the same site, which reads it.
        HttpServer server;
        server.Serve(
            "/asking.html",
            Page("Asking", std::string("<p>page<script>addEventListener('load', () => "
                                       "setTimeout(() => { localStorage.answer = String(") +
                               c.call + "('Shall we go on?')); }, 50));</script>"));
        server.Serve("/other.html",
                     Page("Other", "<script>document.title = localStorage.answer;</script>"));
        BrowserWindow window;
        WebKitBrowser& browser = window.Browser();
        ASSERT_TRUE(window.Load(server.Url("/asking.html")));
        RunFor(500ms);

        const auto start = Clock::now();
        try {
            RunTask(browser.BodyScrollSize());
            ADD_FAILURE() << "read the size of a page that waits for an answer";
        } catch (const AppError& error) {
            EXPECT_NE(error.Description().find("waiting for an answer to its question"),
                      std::string::npos)
                << error.Description();
            EXPECT_NE(error.Cause().find("Shall we go on?"), std::string::npos) << error.Cause();
        }
        Surface into(800, 600);
        EXPECT_EQ(RunTask(browser.DrawView(into)).failure, DrawFailure::kPageAsking);
        EXPECT_LT(Elapsed(start), 1000) << "known at once, not after a script's bound";

        ASSERT_TRUE(window.Load(server.Url("/other.html"), 10s));
        EXPECT_TRUE(RunUntil([&] { return HasTitle(window, c.answer); }, 5s))
            << "the page's call gave " << browser.LocationName();
        EXPECT_TRUE(RunTask(browser.DrawView(into)).Drawn());
        // The engine's dialog is gone from the view with it.
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window.View()));
             child != nullptr; child = gtk_widget_get_next_sibling(child)) {
            EXPECT_STRNE(G_OBJECT_TYPE_NAME(child), "WebKitScriptDialogImpl");
        }
    }
}

// The engine's own dialog, answered by the user, lets the page go on: reading works again.
TEST(WebKitPageBehaviourTest, ADialogAnsweredInTheViewLeavesThePageReadable) {
    PageFiles pages;
    const std::string asking =
        pages.Write("asking.html",
                    Page("Asking",
                         "<p>page<script>addEventListener('load', () => setTimeout(() => {"
                         " document.title = 'Answered ' + confirm('Really?'); }, 50));</script>"));
    BrowserWindow window;
    WebKitBrowser& browser = window.Browser();
    ASSERT_TRUE(window.Load(asking));
    RunFor(500ms);
    Surface into(800, 600);
    ASSERT_EQ(RunTask(browser.DrawView(into)).failure, DrawFailure::kPageAsking);
    // The user presses its OK button (the last one).
    GtkWidget* ok = nullptr;
    const std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget)) ok = widget;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            find(child);
        }
    };
    find(GTK_WIDGET(window.View()));
    ASSERT_NE(ok, nullptr) << "no dialog in the view";
    gtk_widget_activate(ok);
    ASSERT_TRUE(RunUntil([&] { return HasTitle(window, "Answered true"); }, 10s));
    ASSERT_TRUE(RunUntil([&] { return RunTask(browser.DrawView(into)).Drawn(); }, 5s));
    EXPECT_GT(RunTask(browser.BodyScrollSize()).height, 0);
}

// Links that open a new window load in this one; while a snapshot holds the page they do not.
TEST(WebKitPageBehaviourTest, NewWindowsLoadInTheSameView) {
    struct Case {
        const char* name;
        const char* markup;
    };
    const Case cases[] = {
        {"target=_blank", "<a id=go href=\"target.html\" target=\"_blank\">go</a>"},
        {"window.open",
         "<a id=go href=\"#\" onclick=\"window.open('target.html'); return false\">"
         "go</a>"},
        {"named window", "<a id=go href=\"target.html\" target=\"other\">go</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFiles pages;
        pages.Write("target.html", Page("Target", "<p>target"));
        const std::string links = pages.Write("links.html", Page("Links", c.markup));
        BrowserWindow window;
        WebKitBrowser& browser = window.Browser();
        ASSERT_TRUE(window.Load(links));

        // A click the engine counts as the user's own.
        browser.HoldPageNavigations(true);
        window.Evaluate("document.getElementById('go').click(), 0");
        RunFor(700ms);
        EXPECT_EQ(browser.LocationName(), "Links") << "loaded while the page was held";
        browser.HoldPageNavigations(false);

        window.Evaluate("document.getElementById('go').click(), 0");
        ASSERT_TRUE(RunUntil([&] { return HasTitle(window, "Target"); }, 10s));
        EXPECT_EQ(webkit_web_view_get_uri(window.View()), pages.Uri("target.html"));
    }
}

// A page that asks to print on load: no print dialog, a word in the status text, and the page
// goes on (its script after print() runs).
TEST(WebKitPageBehaviourTest, APrintRequestIsRefused) {
    PageFiles pages;
    const std::string printing = pages.Write(
        "print.html", Page("Print",
                           "<p>print me<script>addEventListener('load', () => {"
                           " window.print(); document.title = 'Printed'; });</script>"));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(printing));
    ASSERT_TRUE(RunUntil([&] { return HasTitle(window, "Printed"); }, 5s));
    RunFor(300ms);
    EXPECT_TRUE(StatusSaid(window, "Vistrel does not print")) << "the status text does not say";
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* shown = GTK_WINDOW(item->data);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(shown)) &&
                     gtk_window_get_transient_for(shown) != nullptr)
            << G_OBJECT_TYPE_NAME(shown) << " is open";
    }
    g_list_free(toplevels);
    Surface into(800, 600);
    EXPECT_TRUE(RunTask(window.Browser().DrawView(into)).Drawn());
}

// A web process that ends by itself at idle: the status text says so, our own page stands in
// the view (no document to read or draw), and navigating to the address given last loads the
// page again.
TEST(WebKitPageBehaviourTest, AWebProcessThatDiesAtIdleLeavesOurPageAndComesBackOnGo) {
    struct Case {
        const char* name;
        bool kill;  // a signal from outside; else the engine's own termination
        const char* reason;
    };
    const Case cases[] = {{"killed", true, "crashed"}, {"ended", false, "was ended"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFiles pages;
        const std::string victim = pages.Write(
            "victim.html", Page("Victim", "<style>html{background:#ff0000}</style><p>victim"));
        BrowserWindow window;
        WebKitBrowser& browser = window.Browser();
        ASSERT_TRUE(window.Load(victim));
        const int completions = window.Completions();
        if (c.kill) {
            ASSERT_FALSE(OurWebProcesses().empty());
            KillOurWebProcesses();
        } else {
            webkit_web_view_terminate_web_process(window.View());
        }
        ASSERT_TRUE(RunUntil([&] { return HasTitle(window, "Page stopped"); }, 10s));
        EXPECT_TRUE(StatusSaid(window, "The page stopped"));
        EXPECT_TRUE(StatusSaid(window, c.reason));
        EXPECT_EQ(window.Evaluate("document.querySelector('h1').textContent"), "This page stopped");
        EXPECT_NE(window.Evaluate("document.body.textContent").value_or("").find("victim.html"),
                  std::string::npos);
        RunFor(200ms);
        EXPECT_EQ(window.Completions(), completions) << "our page is not the page's document";
        Surface into(800, 600);
        EXPECT_EQ(RunTask(browser.DrawView(into)).failure, DrawFailure::kNoDocument);
        try {
            RunTask(browser.BodyScrollSize());
            ADD_FAILURE() << "read a size on our own page";
        } catch (const AppError& error) {
            EXPECT_NE(error.Description().find("the page stopped"), std::string::npos)
                << error.Description();
        }

        ASSERT_TRUE(window.Load(victim));
        EXPECT_TRUE(RunUntil([&] { return HasTitle(window, "Victim"); }, 3s));
        ASSERT_TRUE(RunTask(browser.DrawView(into)).Drawn());
        EXPECT_EQ(ColourName(PixelAt(into, 10, 300)), "#ff0000");
    }
}

// Text that names no font family is drawn in the serif face, as the major browsers draw it;
// the generic families keep their faces.
TEST(WebKitPageBehaviourTest, TextWithoutAFamilyIsDrawnInSerif) {
    PageFiles pages;
    const auto line = [](int top, const char* family) {
        return "<div style=\"position:absolute;left:0;top:" + std::to_string(top) +
               "px;font-size:40px;line-height:60px;" + family + "\">Hamburgefonstiv 0123</div>";
    };
    const std::string fonts =
        pages.Write("fonts.html",
                    Page("Fonts", "<style>html,body{margin:0;background:#fff;color:#000}</style>" +
                                      line(0, "") + line(100, "font-family:serif") +
                                      line(200, "font-family:sans-serif") +
                                      line(300, "font-family:monospace;font-size:40px")));
    BrowserWindow window;
    ASSERT_TRUE(window.Load(fonts));
    Surface into(800, 600);
    ASSERT_TRUE(RunTask(window.Browser().DrawView(into)).Drawn());
    // Rows 0-59 of each line, compared pixel by pixel.
    const auto same_lines = [&](int a, int b) {
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 800; ++x) {
                if (PixelAt(into, x, a + y) != PixelAt(into, x, b + y)) return false;
            }
        }
        return true;
    };
    const auto inked = [&](int top) {
        int dark = 0;
        for (int y = top; y < top + 60; ++y) {
            for (int x = 0; x < 800; ++x) dark += (PixelAt(into, x, y) & 0xFF) < 128 ? 1 : 0;
        }
        return dark;
    };
    ASSERT_GT(inked(0), 500) << "no text drawn";
    EXPECT_TRUE(same_lines(0, 100)) << "text without a family is not drawn in serif";
    EXPECT_FALSE(same_lines(0, 200));
    EXPECT_FALSE(same_lines(200, 300));
    EXPECT_EQ(window.Evaluate("String(document.fonts.check('40px serif'))"), "true");
}

}  // namespace
}  // namespace vistrel::testing
