// The JSON writer: whatever bytes a page sent come out as JSON that a strict reader takes, with
// the text as it was where it was well-formed.

#include "core/har/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// A bare string is a complete JSON document, so the result can go to the parser with no object
// around it.
std::string Written(std::string_view text) {
    JsonWriter w;
    w.String(text);
    return w.Take();
}

TEST(JsonWriter, StringsReadBackAsWrittenOrWithTheReplacementCharacter) {
    struct Case {
        std::string in;
        // In the ill-formed cases each bad byte becomes its own U+FFFD (EF BF BD): the cut E6 97
        // gives two, F4 90 80 80 gives four.
        std::string readBack;
    } cases[] = {
        {"plain", "plain"},
        {"quote \" and backslash \\", "quote \" and backslash \\"},
        {"line\r\nbreak\ttab", "line\r\nbreak\ttab"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"\x1b[2J escape", "\x1b[2J escape"},
        {"日本語", "日本語"},
        {"\xF0\x9F\x98\x80 four bytes", "\xF0\x9F\x98\x80 four bytes"},
        // Ill-formed: a lone trail byte, a cut sequence, an overlong form, a surrogate,
        // past U+10FFFF, EUC-JP bytes.
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"cut \xE6\x97", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC6\xFC\xCB\xDC", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const std::string json = Written(c.in);
        nlohmann::json parsed = nlohmann::json::parse(json);  // throws on anything not JSON
        EXPECT_EQ(parsed.get<std::string>(), c.readBack) << json;
        // JSON forbids raw control characters inside strings. Without the cast, UTF-8 bytes such
        // as 0xE6 would be negative where char is signed, and would fail here.
        for (char ch : json) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << json;
    }
}

TEST(JsonWriter, Utf8CheckAgreesWithTheWriter) {
    EXPECT_TRUE(IsValidUtf8("日本語 abc"));
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_FALSE(IsValidUtf8("\xC6\xFC"));
    EXPECT_FALSE(IsValidUtf8("\xE6\x97"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
}

TEST(JsonWriter, NestingAndNumbersReadBack) {
    // Both layouts must read back to the same values; the white space itself is not compared.
    for (int indent : {0, 2}) {
        JsonWriter w(indent);
        w.BeginObject();
        w.Key("empty");
        w.BeginObject();
        w.EndObject();
        w.Key("list");
        w.BeginArray();
        w.Number(1.5);
        w.Number(2.0);
        // This and the next number fix the rounding to three decimals: 0.0004 reads back as 0,
        // 12.3456 as 12.346.
        w.Number(0.0004);
        w.Number(12.3456);
        w.Number(-1);
        w.Number(1.0 / 0.0);
        // Too large for 32 bits, so a narrowing on the way would show.
        w.Integer(1234567890123);
        w.Bool(false);
        w.Null();
        w.BeginArray();
        w.EndArray();
        w.EndArray();
        w.Member("k", "v");
        w.EndObject();
        nlohmann::json parsed = nlohmann::json::parse(w.Text());
        EXPECT_EQ(parsed["empty"], nlohmann::json::object());
        EXPECT_EQ(parsed["k"], "v");
        const nlohmann::json& list = parsed["list"];
        // Stops the test on a wrong count, because indexing a const array past its end is
        // undefined in nlohmann::json.
        ASSERT_EQ(list.size(), 10u) << w.Text();
        EXPECT_DOUBLE_EQ(list[0].get<double>(), 1.5);
        // The parser makes an integer only of digits without a fraction, so 2.0 has to be written
        // as 2.
        EXPECT_TRUE(list[1].is_number_integer());
        EXPECT_EQ(list[2], 0);
        EXPECT_DOUBLE_EQ(list[3].get<double>(), 12.346);
        EXPECT_EQ(list[4], -1);
        EXPECT_EQ(list[5], -1);  // not a finite number
        EXPECT_EQ(list[6], 1234567890123);
        EXPECT_EQ(list[7], false);
        EXPECT_TRUE(list[8].is_null());
        EXPECT_EQ(list[9], nlohmann::json::array());
    }
}

}  // namespace
