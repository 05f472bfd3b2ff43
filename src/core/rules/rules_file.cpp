#include "core/rules/rules_file.h"

#include <nlohmann/json.hpp>

#include "core/codec/cp932.h"
#include "core/har/base64.h"
#include "core/har/json_writer.h"
#include "core/platform/os.h"

namespace {

using nlohmann::json;

// A rules file larger than this is not one a person wrote.
constexpr std::size_t kMaxRulesFile = 64u << 20;

struct Broken {
    std::string what;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Broken{where + ": " + what};
}

const json* Member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string Text(const json& object, const char* key, const std::string& where) {
    const json* v = Member(object, key);
    if (!v) return {};
    if (!v->is_string()) Fail(where, std::string("\"") + key + "\" は文字列ではありません");
    return v->get<std::string>();
}

long long Number(const json& object, const char* key, long long fallback,
                 const std::string& where) {
    const json* v = Member(object, key);
    if (!v) return fallback;
    if (!v->is_number_integer()) Fail(where, std::string("\"") + key + "\" は整数ではありません");
    return v->get<long long>();
}

bool Flag(const json& object, const char* key, bool fallback, const std::string& where) {
    const json* v = Member(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) Fail(where, std::string("\"") + key + "\" は true か false です");
    return v->get<bool>();
}

template <typename E>
E Word(const json& object, const char* key, E fallback, std::optional<E> (*from)(std::string_view),
       const std::string& where) {
    const json* v = Member(object, key);
    if (!v) return fallback;
    if (!v->is_string()) Fail(where, std::string("\"") + key + "\" は文字列ではありません");
    std::optional<E> e = from(v->get<std::string>());
    if (!e)
        Fail(where,
             std::string("\"") + key + "\" の値 \"" + v->get<std::string>() + "\" は使えません");
    return *e;
}

std::vector<std::string> Texts(const json& object, const char* key, const std::string& where) {
    std::vector<std::string> out;
    const json* v = Member(object, key);
    if (!v) return out;
    if (!v->is_array()) Fail(where, std::string("\"") + key + "\" は配列ではありません");
    for (const json& item : *v) {
        if (!item.is_string()) Fail(where, std::string("\"") + key + "\" に文字列以外があります");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<RuleUrlKind> UrlKindFromWord(std::string_view w) {
    if (w == "wildcard") return RuleUrlKind::Wildcard;
    if (w == "regex") return RuleUrlKind::Regex;
    return std::nullopt;
}

RequestRule RuleOf(const json& j, const std::string& where) {
    if (!j.is_object()) Fail(where, "ｵﾌﾞｼﾞｪｸﾄではありません");
    RequestRule r;
    r.name = Text(j, "name", where);
    r.enabled = Flag(j, "enabled", true, where);
    if (const json* m = Member(j, "match")) {
        if (!m->is_object()) Fail(where, "\"match\" はｵﾌﾞｼﾞｪｸﾄではありません");
        r.match.url = Text(*m, "url", where);
        r.match.urlKind = Word(*m, "urlKind", RuleUrlKind::Wildcard, &UrlKindFromWord, where);
        r.match.methods = Text(*m, "methods", where);
        r.match.resourceTypes = Texts(*m, "resourceTypes", where);
        r.match.frameName = Text(*m, "frameName", where);
        r.match.scope = Word(*m, "scope", RuleFrameScope::Any, &RuleScopeFromWord, where);
    }
    const json* a = Member(j, "action");
    if (!a || !a->is_object()) Fail(where, "\"action\" がありません");
    RuleAction& action = r.action;
    const json* kind = Member(*a, "kind");
    if (!kind) Fail(where, "\"kind\" がありません");
    action.kind = Word(*a, "kind", RuleActionKind::Block, &RuleActionFromWord, where);
    action.autoContinueSeconds =
        static_cast<int>(std::clamp(Number(*a, "autoContinueSeconds", 0, where), -1LL, 1LL << 30));
    action.blockReason =
        Word(*a, "blockReason", RuleBlockReason::BlockedByClient, &RuleBlockReasonFromWord, where);
    action.delayMs = static_cast<int>(std::clamp(Number(*a, "delayMs", 0, where), -1LL, 1LL << 30));
    RuleAnswer& answer = action.answer;
    answer.source = Word(*a, "source", RuleAnswerSource::Given, &RuleAnswerSourceFromWord, where);
    answer.status = static_cast<int>(std::clamp(Number(*a, "status", 200, where), -1LL, 1LL << 30));
    answer.path = Text(*a, "path", where);
    answer.ignoredQuery = Texts(*a, "ignoredQuery", where);
    if (const json* b64 = Member(*a, "bodyBase64")) {
        if (!b64->is_string()) Fail(where, "\"bodyBase64\" は文字列ではありません");
        Base64Decoder(answer.body).Feed(b64->get<std::string>());
    } else {
        answer.body = Text(*a, "body", where);
    }
    if (const json* h = Member(*a, "headers")) {
        if (!h->is_array()) Fail(where, "\"headers\" は配列ではありません");
        for (const json& item : *h) {
            if (!item.is_object()) Fail(where, "\"headers\" にｵﾌﾞｼﾞｪｸﾄ以外があります");
            answer.headers.push_back({Text(item, "name", where), Text(item, "value", where)});
        }
    }
    std::string problem = RuleProblem(r);
    if (!problem.empty()) Fail(where, problem);
    return r;
}

}  // namespace

std::string RulesPathBeside(const std::string& settingsPath) {
    const std::size_t slash = settingsPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1);
    return folder + "Quorvix.rules.json";
}

std::string BrokenRulesPath(const std::string& rulesPath) { return rulesPath + ".broken"; }

RulesRead ParseRules(const std::string& utf8Json) {
    RulesRead out;
    out.status = RulesRead::Status::Broken;
    json root = json::parse(utf8Json, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        out.problem = "JSON として読めません";
        return out;
    }
    if (!root.is_object() || !root.contains("rules") || !root["rules"].is_array()) {
        out.problem = "\"rules\" の配列がありません";
        return out;
    }
    try {
        std::size_t n = 0;
        for (const json& item : root["rules"])
            out.rules.push_back(RuleOf(item, "ﾙｰﾙ " + std::to_string(++n)));
    } catch (const Broken& b) {
        out.rules.clear();
        out.problem = b.what;
        return out;
    } catch (const json::exception&) {
        out.rules.clear();
        out.problem = "JSON として読めません";
        return out;
    }
    out.status = RulesRead::Status::Read;
    return out;
}

std::string RulesJson(const std::vector<RequestRule>& rules) {
    JsonWriter w(2);
    w.BeginObject();
    w.MemberInteger("version", 1);
    w.Key("rules");
    w.BeginArray();
    for (const RequestRule& r : rules) {
        w.BeginObject();
        w.Member("name", r.name);
        w.MemberBool("enabled", r.enabled);
        w.Key("match");
        w.BeginObject();
        w.Member("url", r.match.url);
        w.Member("urlKind", r.match.urlKind == RuleUrlKind::Regex ? "regex" : "wildcard");
        w.Member("methods", r.match.methods);
        w.Key("resourceTypes");
        w.BeginArray();
        for (const std::string& t : r.match.resourceTypes) w.String(t);
        w.EndArray();
        w.Member("frameName", r.match.frameName);
        w.Member("scope", RuleScopeWord(r.match.scope));
        w.EndObject();
        const RuleAction& a = r.action;
        w.Key("action");
        w.BeginObject();
        w.Member("kind", RuleActionWord(a.kind));
        w.MemberInteger("autoContinueSeconds", a.autoContinueSeconds);
        w.Member("blockReason", RuleBlockReasonWord(a.blockReason));
        w.MemberInteger("delayMs", a.delayMs);
        w.Member("source", RuleAnswerSourceWord(a.answer.source));
        w.MemberInteger("status", a.answer.status);
        w.Key("headers");
        w.BeginArray();
        for (const RuleHeader& h : a.answer.headers) {
            w.BeginObject();
            w.Member("name", h.name);
            w.Member("value", h.value);
            w.EndObject();
        }
        w.EndArray();
        // A body that is not UTF-8 (a Shift_JIS page) keeps its bytes.
        if (IsValidUtf8(a.answer.body))
            w.Member("body", a.answer.body);
        else
            w.Member("bodyBase64", Base64Encoded(a.answer.body));
        w.Member("path", a.answer.path);
        w.Key("ignoredQuery");
        w.BeginArray();
        for (const std::string& q : a.answer.ignoredQuery) w.String(q);
        w.EndArray();
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::string text = w.Take();
    text += '\n';
    return text;
}

RulesRead ReadRulesFile(const std::string& path) {
    FileContents file = CurrentOs().ReadRegularFile(path, kMaxRulesFile);
    RulesRead out;
    switch (file.status) {
        case ReadStatus::Missing:
            return out;
        case ReadStatus::Read:
            return ParseRules(file.bytes);
        case ReadStatus::NotRegular:
            out.problem = "通常のﾌｧｲﾙではありません";
            break;
        case ReadStatus::TooLarge:
            out.problem = "大きすぎます";
            break;
        case ReadStatus::Failed:
        case ReadStatus::Stopped:  // a whole read is never stopped
            out.problem = Cp932ToUtf8(file.errorText);
            break;
    }
    out.status = RulesRead::Status::Broken;
    return out;
}

bool SaveRulesFile(const std::string& path, const std::vector<RequestRule>& rules,
                   std::string* errorText) {
    Os& os = CurrentOs();
    auto fail = [&](std::string reason) {
        if (errorText) *errorText = std::move(reason);
        return false;
    };
    if (ReadRulesFile(path).status == RulesRead::Status::Broken &&
        os.Stat(path).kind == PathKind::Other && !os.RenameFile(path, BrokenRulesPath(path)))
        return fail(os.LastErrorText());
    std::unique_ptr<OutputFile> file = os.OpenOutput(path, OpenMode::Replace, /*ownerOnly=*/true);
    if (!file) return fail(os.LastErrorText());
    if (!file->Write(RulesJson(rules)) || !file->Flush() || !file->Commit())
        return fail(file->ErrorText());
    return true;
}
