/*
 * Holds the process-wide browser factory and cookie store, each as a raw pointer beside a built-in
 * fallback object. While a pointer is null, its Current function hands out the fallback, so
 * callers get a usable reference whether or not one was installed.
 */
#include "core/platform/browser.h"
#include "core/platform/cookie_store.h"

namespace {

class NoBrowserFactory final : public BrowserFactory {
public:
    std::shared_ptr<Browser> CreateBrowser(std::string* errorText) override {
        if (errorText) *errorText = "no browser is configured";
        return nullptr;
    }
};

class NoCookieStore final : public CookieStore {
public:
    std::optional<std::string> GetCookie(const std::string&) override { return std::nullopt; }
    bool SetCookie(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

NoBrowserFactory g_noBrowserFactory;
NoCookieStore g_noCookieStore;
BrowserFactory* g_browserFactory = nullptr;
CookieStore* g_cookieStore = nullptr;

}  // namespace

BrowserFactory& CurrentBrowserFactory() {
    return g_browserFactory ? *g_browserFactory : g_noBrowserFactory;
}

// Returns nullptr when the fallback was in use, so handing the result back to this function
// restores the former state.
BrowserFactory* SetBrowserFactory(BrowserFactory* factory) {
    BrowserFactory* previous = g_browserFactory;
    g_browserFactory = factory;
    return previous;
}

CookieStore& CurrentCookieStore() { return g_cookieStore ? *g_cookieStore : g_noCookieStore; }

CookieStore* SetCookieStore(CookieStore* store) {
    CookieStore* previous = g_cookieStore;
    g_cookieStore = store;
    return previous;
}
