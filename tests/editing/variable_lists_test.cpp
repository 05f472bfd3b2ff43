// Splitting and joining the break dialog's variable lists.
#include "core/editing/variable_lists.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Row i is names[i] with values[i], so the two lists must have equal length.
Rows Pairs(const VariableRows& rows) {
    EXPECT_EQ(rows.names.size(), rows.values.size());
    Rows pairs;
    for (size_t i = 0; i < rows.names.size(); ++i)
        pairs.emplace_back(rows.names[i], rows.values[i]);
    return pairs;
}

VariableRows FromPairs(const Rows& pairs) {
    VariableRows rows;
    for (const auto& [name, value] : pairs) {
        rows.names.push_back(name);
        rows.values.push_back(value);
    }
    return rows;
}

struct SplitCase {
    const char* text;
    Rows rows;
};

TEST(VariableLists, FormDataSplitsAtTheFirstEqualsAndEveryAmpersand) {
    // A name runs to the next equals sign even across an ampersand, so in "a=1&&b=2" the second
    // ampersand becomes part of the name "&b". Only a value ends at an ampersand. Percent and plus
    // signs stay undecoded, and "=1" alone gives no row, although "=1&b=2" keeps its nameless
    // first row.
    const SplitCase cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&&b=2", {{"a", "1"}, {"&b", "2"}}},
        {"a&b=1", {{"a&b", "1"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a=1&b", {{"a", "1"}, {"b", ""}}},
        {"=1", {}},
        {"=1&b=2", {{"", "1"}, {"b", "2"}}},
        {"a=%41+b", {{"a", "%41+b"}}},
        {"", {}},
        {"a=1&", {{"a", "1"}}},
        {"a=", {{"a", ""}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Pairs(SplitFormData(c.text)), c.rows);
    }
}

TEST(VariableLists, CookiesSplitAtSemicolonSpace) {
    // Only a semicolon followed by a space separates, so "a=x;y; b=2" gives a the value "x;y". A
    // single semicolon at the very end is dropped, and so are spaces before a name, but not those
    // around the equals sign.
    const SplitCase cases[] = {
        {"a=1; b=2", {{"a", "1"}, {"b", "2"}}},
        {"flag; b=2", {{"flag", ""}, {"b", "2"}}},
        {"a=x;y; b=2", {{"a", "x;y"}, {"b", "2"}}},
        {"   a=1", {{"a", "1"}}},
        {"a = 1", {{"a ", " 1"}}},
        {"a=1;", {{"a", "1"}}},
        {"a=x;;y", {{"a", "x;;y"}}},
        {"a=1;  b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"", {}},
        {"  ", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Pairs(SplitCookies(c.text)), c.rows);
    }
}

TEST(VariableLists, JoinWritesEveryRowWithItsEqualsSign) {
    EXPECT_EQ(JoinFormData(FromPairs({{"a", "1"}, {"b", ""}})), "a=1&b=");
    // A name without a value gains an equals sign here, so "flag; b=2" does not come through a
    // split and a join unchanged.
    EXPECT_EQ(JoinCookies(FromPairs({{"flag", ""}, {"b", "2"}})), "flag=; b=2");
    EXPECT_EQ(JoinFormData(FromPairs({})), "");
    EXPECT_EQ(JoinCookies(FromPairs({{"a", "x;y"}})), "a=x;y");
}

TEST(VariableLists, SplitThenJoinKeepsWellFormedTexts) {
    for (const char* text : {"a=1&b=2", "a=%41+b&c=d%3De", "x=&y=1"})
        EXPECT_EQ(JoinFormData(SplitFormData(text)), text);
    for (const char* text : {"a=1; b=2", "SID=x;y; t=%20"})
        EXPECT_EQ(JoinCookies(SplitCookies(text)), text);
}

}  // namespace
