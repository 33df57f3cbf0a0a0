// Dropping the engine's cached copy of an address.
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>

#include "browsing/address.h"
#include "engine/webkit_browser.h"

namespace vistrel {

namespace {

constexpr std::chrono::milliseconds kCacheLimit{5000};
constexpr GTimeSpan kRecentWrites = 5 * G_TIME_SPAN_SECOND;

struct WebsiteDataListFree {
    void operator()(GList* list) const {
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    }
};
using WebsiteDataList = std::unique_ptr<GList, WebsiteDataListFree>;
// A list that refers to records it does not own.
using BorrowingList = std::unique_ptr<GList, decltype(&g_list_free)>;

// Why a step of dropping the cached copy failed, for G_MESSAGES_DEBUG=Vistrel: the page is then
// loaded as the engine has it, which the user cannot otherwise tell.
void LogCacheFailure(const char* step, const GError* error) {
    if (error == nullptr) return;
    g_debug("The cached copy was not dropped (%s): %s", step, error->message);
}

WebsiteDataList FinishFetch(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                              result, &error);
    const GErrorPtr error_owner(error);
    LogCacheFailure("reading the site records", error);
    return WebsiteDataList(records);
}

bool FinishRemove(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    const gboolean removed = webkit_website_data_manager_remove_finish(
        WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    const GErrorPtr error_owner(error);
    LogCacheFailure("removing the site's cache", error);
    return removed != FALSE;
}

bool FinishClear(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    const gboolean cleared = webkit_website_data_manager_clear_finish(
        WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    const GErrorPtr error_owner(error);
    LogCacheFailure("clearing the latest disk cache entries", error);
    return cleared != FALSE;
}

}  // namespace

Task<void> WebKitBrowser::DropCachedCopy(const std::string& address) {
    const std::string host = HostOf(address);
    if (host.empty()) co_return;

    const auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                           WEBKIT_WEBSITE_DATA_DISK_CACHE);
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(
        webkit_web_view_get_network_session(view_.get()));
    const GObjectPtr<WebKitWebsiteDataManager> manager_ref(
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(manager)));

    const std::optional<WebsiteDataList> records = co_await EngineAnswer<WebsiteDataList>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            webkit_website_data_manager_fetch(manager, types, cancellable, ready, data);
        },
        &FinishFetch, kCacheLimit, &changed_, Restarted());
    if (!records) {
        g_debug("The cached copy was not dropped: no site records within 5 s.");
        co_return;
    }
    if (!*records) co_return;

    // Records are kept per site (the registrable domain, or the host of an address by number);
    // there is no removal per address.
    BorrowingList matching(nullptr, &g_list_free);
    for (GList* item = records->get(); item != nullptr; item = item->next) {
        auto* record = static_cast<WebKitWebsiteData*>(item->data);
        const char* name = webkit_website_data_get_name(record);
        if (name != nullptr && HostIsOfSite(host, name)) {
            matching.reset(g_list_prepend(matching.release(), record));
        }
    }
    if (matching == nullptr) co_return;
    const std::optional<bool> removed = co_await EngineAnswer<bool>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            webkit_website_data_manager_remove(manager, types, matching.get(), cancellable, ready,
                                               data);
            matching.reset();
        },
        &FinishRemove, kCacheLimit, &changed_, Restarted());
    if (!removed) co_return;

    // The disk cache writes a new entry about a second late, and until then removal does not
    // reach it: drop what was stored lately, whatever its site.
    co_await EngineAnswer<bool>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_DISK_CACHE,
                                              kRecentWrites, cancellable, ready, data);
        },
        &FinishClear, kCacheLimit, &changed_, Restarted());
}

}  // namespace vistrel
