// Answers from an archive: looked up by method and URL with ignored query parameters, given in
// the archive's order, and the body as the archive keeps it (base64 for bytes).
#include "core/rules/archive_answers.h"

#include <gtest/gtest.h>

namespace {

const char kArchive[] = R"({"log": {"entries": [
  {"request": {"method": "GET", "url": "http://a/api?id=1&_=111"},
   "response": {"status": 200, "statusText": "OK",
                "headers": [{"name": "Content-Type", "value": "application/json"},
                            {"name": "Content-Encoding", "value": "gzip"},
                            {"name": "content-length", "value": "5"}],
                "content": {"text": "first"}}},
  {"request": {"method": "POST", "url": "http://a/api?id=1"},
   "response": {"status": 201, "content": {"text": "posted"}}},
  {"request": {"method": "GET", "url": "http://a/api?id=1&_=222#frag"},
   "response": {"status": 200, "content": {"text": "gpGx", "encoding": "base64"}}},
  {"request": {"method": "GET", "url": "http://a/failed"}, "response": {"status": 0}},
  {"request": {"method": "GET", "url": "http://a/api?id=2"},
   "response": {"status": 404, "content": {"text": "none"}}}
]}})";

TEST(ArchiveAnswers, InOrderThenTheLastAgain) {
    std::string problem;
    auto answers = ArchiveAnswers::Parse(kArchive, {"_"}, &problem);
    ASSERT_TRUE(answers) << problem;
    EXPECT_EQ(answers->size(), 4u);  // the failed entry answers nothing
    const ArchivedAnswer* a = answers->Next("GET", "http://a/api?_=999&id=1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->body, "first");
    ASSERT_EQ(a->headers.size(), 1u);  // the body is kept decoded: no encoding, no length
    EXPECT_EQ(a->headers[0].name, "Content-Type");
    a = answers->Next("get", "http://a/api?id=1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->body, "\x82\x91\xb1");  // base64 of Shift_JIS bytes
    a = answers->Next("GET", "http://a/api?id=1#x");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->body, "\x82\x91\xb1");
    a = answers->Next("POST", "http://a/api?id=1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->status, 201);
    EXPECT_EQ(answers->Next("GET", "http://a/api?id=3"), nullptr);
    EXPECT_EQ(answers->Next("GET", "http://a/failed"), nullptr);
}

TEST(ArchiveAnswers, KeyDropsOnlyTheIgnoredParameters) {
    auto answers = ArchiveAnswers::Parse(R"({"log":{"entries":[]}})", {"ts", "cb"}, nullptr);
    ASSERT_TRUE(answers);
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://a/p", "GET http://a/p"},
        {"http://a/p?ts=1", "GET http://a/p"},
        {"http://a/p?a=1&ts=2&b=3", "GET http://a/p?a=1&b=3"},
        {"http://a/p?ts&cb=1&tsx=2", "GET http://a/p?tsx=2"},
        {"http://a/p?a=1#ts=2", "GET http://a/p?a=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(answers->Key("get", c.url), c.key) << c.url;
}

TEST(ArchiveAnswers, NotAnArchive) {
    for (const char* text : {"", "[]", "{\"log\": 1}", "{\"log\": {}}", "{\"log\": {\"entries\"",
                             "{\"log\": {\"entries\": {}}}"}) {
        std::string problem;
        EXPECT_FALSE(ArchiveAnswers::Parse(text, {}, &problem)) << text;
        EXPECT_FALSE(problem.empty()) << text;
    }
}

// This program's own archive is sanitized unless told otherwise: its Set-Cookie values read
// "(removed)". Answered as they are, they would set a nameless cookie "(removed)" in the
// browser; such headers are left out, a real Set-Cookie stays.
TEST(ArchiveAnswers, SanitizedSetCookieIsNotAnswered) {
    const char archive[] = R"x({"log": {"entries": [
      {"request": {"method": "GET", "url": "http://a/"},
       "response": {"status": 200, "headers": [
         {"name": "Set-Cookie", "value": "(removed)"},
         {"name": "set-cookie", "value": "k=v; Path=/"},
         {"name": "X-Kept", "value": "(removed)"}]}}]}})x";
    auto answers = ArchiveAnswers::Parse(archive, {}, nullptr);
    ASSERT_TRUE(answers);
    const ArchivedAnswer* a = answers->Next("GET", "http://a/");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->headers.size(), 2u);
    EXPECT_EQ(a->headers[0].value, "k=v; Path=/");
    EXPECT_EQ(a->headers[1].name, "X-Kept");
}

}  // namespace
