// Dropping the engine's cached copy of an address.
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "browsing/address.h"
#include "platform/webkit_browser.h"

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

void WebKitBrowser::DropCachedCopy(const std::string& address) {
    const std::string host = HostOf(address);
    if (host.empty()) return;

    const auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                           WEBKIT_WEBSITE_DATA_DISK_CACHE);
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(
        webkit_web_view_get_network_session(view_.get()));
    const GObjectPtr<WebKitWebsiteDataManager> manager_ref(
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(manager)));
    // Each wait may end with this object destroyed by a handler; only locals are used then.
    const std::shared_ptr<bool> alive = alive_;

    using PendingList = PendingAnswer<WebsiteDataList>;
    auto fetch = std::make_shared<PendingList>(&FinishFetch);
    webkit_website_data_manager_fetch(manager, types, fetch->cancellable.get(), &PendingList::Ready,
                                      PendingList::Share(fetch));
    if (!Await(fetch, kCacheLimit)) {
        if (*alive) g_debug("The cached copy was not dropped: no site records within 5 s.");
        return;
    }
    if (!*alive || !fetch->result) return;

    // Records are kept per site (the registrable domain, or the host of an address by number);
    // there is no removal per address.
    BorrowingList matching(nullptr, &g_list_free);
    for (GList* item = fetch->result.get(); item != nullptr; item = item->next) {
        auto* record = static_cast<WebKitWebsiteData*>(item->data);
        const char* name = webkit_website_data_get_name(record);
        if (name != nullptr && HostIsOfSite(host, name)) {
            matching.reset(g_list_prepend(matching.release(), record));
        }
    }
    if (matching == nullptr) return;
    using PendingDone = PendingAnswer<bool>;
    auto remove = std::make_shared<PendingDone>(&FinishRemove);
    webkit_website_data_manager_remove(manager, types, matching.get(), remove->cancellable.get(),
                                       &PendingDone::Ready, PendingDone::Share(remove));
    matching.reset();
    if (!Await(remove, kCacheLimit) || !*alive) return;

    // The disk cache writes a new entry about a second late, and until then removal does not
    // reach it: drop what was stored lately, whatever its site.
    auto recent = std::make_shared<PendingDone>(&FinishClear);
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_DISK_CACHE, kRecentWrites,
                                      recent->cancellable.get(), &PendingDone::Ready,
                                      PendingDone::Share(recent));
    Await(recent, kCacheLimit);
}

}  // namespace vistrel
