/*
 * Turns the text of an HTTP Archive into answers that can be given again. Parse walks the entries,
 * skips those that cannot serve as an answer, and files the rest under the key made of method and
 * URL. Next builds the same key for a live request and steps through the answers filed under it.
 * Both sides must go through Key with the same ignored parameters, or nothing would be found.
 */
#include "core/rules/archive_answers.h"

#include <nlohmann/json.hpp>

#include "core/codec/ascii.h"
#include "core/har/base64.h"
#include "core/har/har_writer.h"

namespace {

using nlohmann::json;

// A missing key and a value that is not a string both give an empty string, so odd entries need no
// checks by the caller.
std::string TextOf(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string ArchiveAnswers::Key(std::string_view method, std::string_view url) const {
    url = url.substr(0, url.find('#'));
    std::string key;
    // ASCII letters of the method are raised to upper case; the URL is compared as written, case
    // and parameter order included.
    for (char c : method) key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    key += ' ';
    const std::size_t q = url.find('?');
    key += url.substr(0, q);
    if (q == std::string_view::npos) return key;
    std::string_view query = url.substr(q + 1);
    char sep = '?';
    while (true) {
        const std::size_t amp = query.find('&');
        std::string_view param = query.substr(0, amp);
        std::string_view name = param.substr(0, param.find('='));
        bool ignored = false;
        for (const std::string& i : ignoredQuery_) ignored = ignored || i == name;
        if (!ignored && !param.empty()) {
            key += sep;
            key += param;
            sep = '&';
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return key;
}

std::optional<ArchiveAnswers> ArchiveAnswers::Parse(const std::string& harJson,
                                                    std::vector<std::string> ignoredQuery,
                                                    std::string* problem) {
    auto fail = [&](const char* why) -> std::optional<ArchiveAnswers> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // With exceptions off, bad JSON gives a discarded value, which is tested next.
    json root = json::parse(harJson, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return fail("JSON として読めません");
    auto log = root.find("log");
    if (!root.is_object() || log == root.end() || !log->is_object())
        return fail("\"log\" がありません");
    auto entries = log->find("entries");
    if (entries == log->end() || !entries->is_array()) return fail("\"entries\" がありません");
    ArchiveAnswers out;
    // Must be set before the loop, since Key reads it for each entry.
    out.ignoredQuery_ = std::move(ignoredQuery);
    for (const json& e : *entries) {
        if (!e.is_object()) continue;
        auto req = e.find("request");
        auto res = e.find("response");
        if (req == e.end() || res == e.end() || !req->is_object() || !res->is_object()) continue;
        ArchivedAnswer a;
        auto status = res->find("status");
        // An entry that never got an answer (failed, or still waiting when saved) answers nothing.
        if (status == res->end() || !status->is_number_integer()) continue;
        a.status = status->get<int>();
        // Status 0, for one, is skipped here.
        if (a.status < 100 || a.status > 999) continue;
        a.statusText = TextOf(*res, "statusText");
        if (auto h = res->find("headers"); h != res->end() && h->is_array()) {
            for (const json& item : *h) {
                if (!item.is_object()) continue;
                std::string name = TextOf(item, "name");
                // Names starting with ':' are HTTP/2 pudo-headers such as ":status", not real
                // header fields.
                if (name.empty() || name.front() == ':' || EqualsNoCase(name, "content-encoding") ||
                    EqualsNoCase(name, "content-length") || EqualsNoCase(name, "transfer-encoding"))
                    continue;
                std::string value = TextOf(item, "value");
                // A sanitized archive (this program's by default) keeps no cookie: answered,
                // its placeholder would set a nameless cookie of that text.
                if (EqualsNoCase(name, "set-cookie") && value == kHarRemovedValue) continue;
                a.headers.push_back({std::move(name), std::move(value)});
            }
        }
        if (auto c = res->find("content"); c != res->end() && c->is_object()) {
            const std::string text = TextOf(*c, "text");
            if (TextOf(*c, "encoding") == "base64")
                Base64Decoder(a.body).Feed(text);
            else
                a.body = text;
        }
        const std::string key = out.Key(TextOf(*req, "method"), TextOf(*req, "url"));
        // The size before the push is the index the answer is about to get. Indexes stay right
        // when the vector grows, where pointers would not.
        out.byKey_[key].answers.push_back(out.answers_.size());
        out.answers_.push_back(std::move(a));
    }
    return out;
}

// With two answers for a key, the calls give the first, the second, and then the second again, as
// next stops at 2 and the index is held at 1. A key exists only with at least one answer, so
// size() - 1 cannot wrap. The pointer leads into answers_, which belongs to this object.
const ArchivedAnswer* ArchiveAnswers::Next(std::string_view method, std::string_view url) {
    auto it = byKey_.find(Key(method, url));
    if (it == byKey_.end()) return nullptr;
    Queue& q = it->second;
    const std::size_t i = q.answers[std::min(q.next, q.answers.size() - 1)];
    if (q.next < q.answers.size()) ++q.next;
    return &answers_[i];
}
