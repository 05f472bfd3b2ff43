#include "chromium/chromium_ports.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "chromium/chromium_cookie_store.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_url_cache.h"
#include "core/platform/posix_os.h"

namespace {

// Windows spread over several Chromium processes, a group of windows to each: the first group in
// the first host (the one of the cookie store and URL cache), every further group in a host of
// its own, started with its first window.
class ChromiumBrowserPool final : public BrowserFactory {
public:
    ChromiumBrowserPool(ChromiumOptions options, ChromiumHost& first)
        : options_(std::move(options)), first_(first) {
        // Every Chromium that the windows at once will need starts now, together: one after
        // the other, each start (half a second) would hold the run up again.
        const int group = options_.windowsPerBrowser;
        const int browsers = (std::max(options_.windowsAtOnce, 1) + group - 1) / group;
        if (browsers < 2) return;
        first_.StartAhead();
        for (std::size_t other = 1; other < static_cast<std::size_t>(browsers); ++other)
            Host(other).StartAhead();
    }

    std::shared_ptr<Browser> CreateBrowser(std::string* errorText) override {
        const std::size_t group = created_ / static_cast<std::size_t>(options_.windowsPerBrowser);
        ++created_;
        if (group == 0) return first_.CreateBrowser(errorText);
        return Host(group).CreateBrowser(errorText);
    }
    void SetRequestHolding(bool hold) override {
        holding_ = hold;
        first_.SetRequestHolding(hold);
        for (const auto& host : others_) host->SetRequestHolding(hold);
    }
    void SetClickHolding(bool hold) override {
        clickHolding_ = hold;
        first_.SetClickHolding(hold);
        for (const auto& host : others_) host->SetClickHolding(hold);
    }
    // Every Chromium is asked to end before any is waited for: one after the other, each end
    // (a fifth of a second) would add to the run's.
    void AskToEnd() {
        first_.AskToEnd();
        for (const auto& host : others_) host->AskToEnd();
    }
    void SetRules(std::shared_ptr<const RuleSet> rules) override {
        rules_ = rules;
        first_.SetRules(rules);
        for (const auto& host : others_) host->SetRules(rules);
    }
    void Shutdown() {
        for (const auto& host : others_) host->Shutdown();
    }

private:
    // The host of the group (1 and on), made when first needed.
    ChromiumHost& Host(std::size_t group) {
        while (others_.size() < group) {
            ChromiumOptions own = options_;
            own.profileDir =
                first_.Options().profileDir + "/browser-" + std::to_string(others_.size() + 1);
            auto host = std::make_unique<ChromiumHost>(ResolveChromiumOptions(own));
            host->SetRequestHolding(holding_);
            host->SetClickHolding(clickHolding_);
            host->SetRules(rules_);
            others_.push_back(std::move(host));
        }
        return *others_[group - 1];
    }

    ChromiumOptions options_;
    ChromiumHost& first_;
    std::vector<std::unique_ptr<ChromiumHost>> others_;
    std::size_t created_ = 0;
    bool holding_ = true;
    bool clickHolding_ = false;
    std::shared_ptr<const RuleSet> rules_;
};

// Kept until the process ends: browsers that outlive shut-down still reach their host.
ChromiumHost* g_host = nullptr;
ChromiumBrowserPool* g_pool = nullptr;
ChromiumCookieStore* g_cookies = nullptr;
ChromiumUrlCache* g_urlCache = nullptr;
UrlCache* g_previousUrlCache = nullptr;
BrowserFactory* g_previousFactory = nullptr;
CookieStore* g_previousCookies = nullptr;
bool g_installed = false;

// An unset variable and one set to nothing both read as empty, so either falls through to the next
// default.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string DefaultProfile() {
    std::string profile = Env("QUORVIX_PROFILE");
    if (!profile.empty()) return profile;
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty()) data = Env("HOME") + "/.local/share";
    return data + "/quorvix/profile";
}

}  // namespace

ChromiumHostOptions ResolveChromiumOptions(const ChromiumOptions& options) {
    ChromiumHostOptions host;
    std::string binary = options.browserBinary;
    if (binary.empty()) binary = Env("QUORVIX_BROWSER");
    if (binary.empty()) binary = "chromium";
    std::string profile = options.profileDir.empty() ? DefaultProfile() : options.profileDir;
    std::error_code ec;
    // Its folders above too (~/.local/share/quorvix): this user's alone.
    const std::filesystem::path absolute = std::filesystem::absolute(profile, ec);
    if (ec || !MakeOwnerOnlyFolders(absolute.string()))
        std::filesystem::create_directories(profile, ec);
    // The profile holds cookies and history: this user's alone.
    std::filesystem::permissions(profile, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    host.argv = {binary,
                 "--remote-debugging-pipe",
                 "--user-data-dir=" + profile,
                 "--no-first-run",
                 "--no-default-browser-check",
                 "--disable-background-networking",
                 "--disable-component-update",
                 "--disable-sync"};
    if (geteuid() == 0) host.argv.push_back("--no-sandbox");
    for (const QString& a :
         QProcess::splitCommand(QString::fromStdString(Env("QUORVIX_BROWSER_ARGS"))))
        host.argv.push_back(a.toStdString());
    if (const std::optional<BrowserWindowBounds>& b = options.windowBounds; b) {
        // The window Chromium opens on its own at start too, before it is closed.
        host.argv.push_back("--window-position=" + std::to_string(b->left) + "," +
                            std::to_string(b->top));
        host.argv.push_back("--window-size=" + std::to_string(b->width) + "," +
                            std::to_string(b->height));
        host.windowBounds = b;
    }
    for (const std::string& a : options.extraArgs) host.argv.push_back(a);
    host.argv.push_back("about:blank");
    host.profileDir = profile;
    host.homePage = options.homePage;
    host.disableCache = options.disableCache;
    host.network = options.network;
    host.browserUrl = options.browserUrl;
    if (host.homePage.empty()) host.homePage = Env("QUORVIX_HOME_PAGE");
    if (host.homePage.empty()) host.homePage = "about:blank";
    return host;
}

void InstallChromiumPorts(const ChromiumOptions& options) {
    if (g_installed) ShutdownChromiumPorts();
    g_host = new ChromiumHost(ResolveChromiumOptions(options));
    g_cookies = new ChromiumCookieStore(*g_host);
    g_urlCache = new ChromiumUrlCache(*g_host, g_host->Options().profileDir);
    SetCurrentChromiumHost(g_host);
    g_pool = options.windowsPerBrowser > 0 ? new ChromiumBrowserPool(options, *g_host) : nullptr;
    g_previousFactory = SetBrowserFactory(g_pool ? static_cast<BrowserFactory*>(g_pool) : g_host);
    g_previousCookies = SetCookieStore(g_cookies);
    g_previousUrlCache = SetUrlCache(g_urlCache);
    g_installed = true;
}

bool ConnectChromium(std::string* errorText) {
    if (!g_installed) {
        if (errorText) *errorText = "the browser ports are not installed";
        return false;
    }
    return g_host->Connect(errorText);
}

void ShutdownChromiumPorts() {
    if (!g_installed) return;
    g_installed = false;
    SetBrowserFactory(g_previousFactory);
    SetCookieStore(g_previousCookies);
    SetUrlCache(g_previousUrlCache);
    SetCurrentChromiumHost(nullptr);
    if (g_pool) g_pool->AskToEnd();
    g_host->Shutdown();
    if (g_pool) g_pool->Shutdown();
    // The host and store stay allocated: browsers still held elsewhere refer to their host.
}
