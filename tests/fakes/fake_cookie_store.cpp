/*
 * Answers cookie reads from the strings staged by URL and logs every call; a write is only logged,
 * so a later read does not see it.
 */
#include "fakes/fake_cookie_store.h"

std::optional<std::string> FakeCookieStore::GetCookie(const std::string& url) {
    getCalls_.push_back(url);
    if (failGets_) return std::nullopt;
    auto it = cookies_.find(url);
    if (it == cookies_.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool FakeCookieStore::SetCookie(const std::string& url, const std::string& name,
                                const std::string& data) {
    setCalls_.push_back({url, name, data});
    return true;
}
