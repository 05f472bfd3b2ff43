#pragma once
// An in-memory cookie store: cookies by URL, as the browser's cookie functions would keep them, and
// a log of every call. Installs itself as the current store while it lives.

#include <map>
#include <string>
#include <vector>

#include "core/platform/cookie_store.h"

class FakeCookieStore final : public CookieStore {
public:
    struct SetCall {
        std::string url, name, data;
    };

    FakeCookieStore() { previous_ = SetCookieStore(this); }
    ~FakeCookieStore() override { SetCookieStore(previous_); }
    FakeCookieStore(const FakeCookieStore&) = delete;
    FakeCookieStore& operator=(const FakeCookieStore&) = delete;

    std::optional<std::string> GetCookie(const std::string& url) override;
    bool SetCookie(const std::string& url, const std::string& name,
                   const std::string& data) override;

    // The cookie string returned for a URL; an empty string makes GetCookie fail.
    void SetCookieString(const std::string& url, const std::string& cookies) {
        cookies_[url] = cookies;
    }
    void FailGets(bool fail) { failGets_ = fail; }
    const std::vector<SetCall>& SetCalls() const { return setCalls_; }
    const std::vector<std::string>& GetCalls() const { return getCalls_; }

private:
    CookieStore* previous_ = nullptr;
    std::map<std::string, std::string> cookies_;
    std::vector<SetCall> setCalls_;
    std::vector<std::string> getCalls_;
    bool failGets_ = false;
};
