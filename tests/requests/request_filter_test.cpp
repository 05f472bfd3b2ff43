// The request list's rows, table and filter: which rows a filter lets through, how the table
// keeps its bound, and the texts of the columns.

#include "core/requests/request_filter.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/requests/request_table.h"

namespace {

// Status 0 with an error makes a failed request, status 0 with complete false a pending one. Every
// entry is on page_1 unless a test moves it.
HarEntry Entry(std::string url, std::string type, int status, std::string error = {},
               bool complete = true) {
    HarEntry e;
    e.request.method = "GET";
    e.request.url = std::move(url);
    e.resourceType = std::move(type);
    e.response.status = status;
    e.response.error = std::move(error);
    e.complete = complete;
    e.pageRef = "page_1";
    return e;
}

// Copies the entry into shared ownership, so the row does not depend on the caller's object, often
// a temporary.
RequestRow RowOf(const HarEntry& e) {
    return RequestRow::Of(1, std::make_shared<const HarEntry>(e), 0);
}

// std::regex stands in for the list's engine.
RegexCompiler StdRegex() {
    return [](const std::string& expression) -> std::optional<UrlMatcher> {
        try {
            // Shared, so that copies of the matcher use one compiled expression and keep it alive.
            // A pattern std::regex rejects throws here and becomes nullopt, which the filter
            // reports as invalid text.
            auto re = std::make_shared<std::regex>(expression, std::regex::icase);
            return UrlMatcher([re](std::string_view url) {
                return std::regex_search(url.begin(), url.end(), *re);
            });
        } catch (const std::regex_error&) {
            return std::nullopt;
        }
    };
}

// In the expected terms the first flag marks a leading minus and the second an expression between
// slashes. Only one minus is taken off, so "--x" excludes "-x". A lone minus or an empty "//"
// gives no term, while a single "/" or a word that merely ends in a slash is plain text.
TEST(FilterText, WordsExclusionsAndExpressions) {
    struct Case {
        std::string text;
        std::vector<FilterTerm> terms;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"png", {{"png", false, false}}},
        {" a  -b ", {{"a", false, false}, {"b", true, false}}},
        {"/\\.js$/", {{"\\.js$", false, true}}},
        {"-/^http:/", {{"^http:", true, true}}},
        {"- // -", {}},
        {"/", {{"/", false, false}}},
        {"a/b/", {{"a/b/", false, false}}},
        {"--x", {{"-x", true, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFilterText(c.text), c.terms) << c.text;
}

TEST(RequestFilter, TextAgainstUrls) {
    struct Case {
        std::string text;
        std::string url;
        bool shown;
        bool invalid = false;
    } cases[] = {
        {"", "http://a/x.png", true},
        {"PNG", "http://a/x.png", true},
        {"png", "http://a/X.PNG", true},
        {"png -x.", "http://a/x.png", false},
        {"png -y.", "http://a/x.png", true},
        {"a/ png", "http://a/x.png", true},
        {"jpg", "http://a/x.png", false},
        {"/x\\.p.g$/", "http://a/x.png", true},
        {"/X\\.PNG/", "http://a/x.png", true},  // case-insensitive
        {"-/\\.png$/", "http://a/x.png", false},
        {"-/\\.gif$/", "http://a/x.png", true},
        {"/(/", "http://a/x.png", false, true},  // invalid: matches nothing
        {"-/(/", "http://a/x.png", false, true},
    };
    for (const Case& c : cases) {
        // A new filter for each case, so no text or invalid state carries over.
        RequestFilter filter;
        EXPECT_EQ(filter.SetText(c.text, StdRegex()), !c.invalid) << c.text;
        EXPECT_EQ(filter.TextInvalid(), c.invalid) << c.text;
        EXPECT_EQ(filter.Accepts(RowOf(Entry(c.url, "Image", 200))), c.shown) << c.text;
    }
}

// Six entries that differ in group, status and frame, so that each setting picks out its own
// subset.
TEST(RequestFilter, TypesStatusesFramesAndNavigations) {
    HarEntry doc = Entry("http://a/", "Document", 200);
    doc.topFrame = true;
    HarEntry frameDoc = Entry("http://a/f.html", "Document", 404);
    frameDoc.frameName = "left";
    HarEntry xhr = Entry("http://a/api", "XHR", 500);
    xhr.frameName = "left";
    // No status but an error: this one counts as failed, unlike the pending fetch below, which has
    // neither.
    HarEntry refused = Entry("http://127.0.0.1:1/", "Image", 0, "net::ERR_CONNECTION_REFUSED");
    refused.topFrame = true;
    HarEntry pending = Entry("http://a/slow", "Fetch", 0, {}, false);
    pending.topFrame = true;
    HarEntry socket = Entry("ws://a/echo", "WebSocket", 101);
    socket.topFrame = true;
    const std::vector<HarEntry> all{doc, frameDoc, xhr, refused, pending, socket};

    struct Case {
        const char* name;
        std::function<void(RequestFilter&)> set;
        std::vector<bool> shown;  // of doc, frameDoc, xhr, refused, pending, socket
    } cases[] = {
        {"nothing set", [](RequestFilter&) {}, {true, true, true, true, true, true}},
        {"documents",
         [](RequestFilter& f) { f.SetGroups(GroupBit(ResourceGroup::Document)); },
         {true, true, false, false, false, false}},
        {"xhr and fetch",
         [](RequestFilter& f) { f.SetGroups(GroupBit(ResourceGroup::XhrFetch)); },
         {false, false, true, false, true, false}},
        {"sockets",
         [](RequestFilter& f) { f.SetGroups(GroupBit(ResourceGroup::Socket)); },
         {false, false, false, false, false, true}},
        {"4xx",
         [](RequestFilter& f) { f.SetStatusClasses(StatusBit(StatusClass::Client4xx)); },
         {false, true, false, false, false, false}},
        {"failed and 5xx",
         [](RequestFilter& f) {
             // Classes joined with | are alternatives: the 500 of xhr and the refused image both
             // pass.
             f.SetStatusClasses(StatusBit(StatusClass::Failed) | StatusBit(StatusClass::Server5xx));
         },
         {false, false, true, true, false, false}},
        {"top frame",
         [](RequestFilter& f) {
             // The top frame is chosen by the flag; a child frame is chosen by its name.
             f.SetFrame(RequestFilter::Frame{true, {}});
         },
         {true, false, false, true, true, true}},
        {"frame left",
         [](RequestFilter& f) {
             f.SetFrame(RequestFilter::Frame{false, "left"});
         },
         {false, true, true, false, false, false}},
        {"navigations only",
         [](RequestFilter& f) { f.SetNavigationsOnly(true); },
         {true, true, false, false, false, false}},
        {"navigations of frame left",
         [](RequestFilter& f) {
             // Different settings narrow each other: doc is a navigation but not in the frame, xhr
             // is in the frame but no navigation, so only frameDoc is left.
             f.SetNavigationsOnly(true);
             f.SetFrame(RequestFilter::Frame{false, "left"});
         },
         {false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        RequestFilter filter;
        c.set(filter);
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(filter.Accepts(RowOf(all[i])), c.shown[i]) << c.name << ", row " << i;
    }
}

// A failed request shows its error in place of a status, and 101 falls in none of the 2xx to 5xx
// classes.
TEST(RequestRow, ColumnTexts) {
    struct Case {
        HarEntry entry;
        std::string status;
        StatusClass statusClass;
    } cases[] = {
        {Entry("http://a/", "Document", 200), "200", StatusClass::Ok2xx},
        {Entry("http://a/", "Document", 302), "302", StatusClass::Redirect3xx},
        {Entry("http://a/", "Image", 404), "404", StatusClass::Client4xx},
        {Entry("http://a/", "XHR", 503), "503", StatusClass::Server5xx},
        {Entry("http://a/", "Image", 0, "net::ERR_CONNECTION_REFUSED"),
         "net::ERR_CONNECTION_REFUSED", StatusClass::Failed},
        {Entry("http://a/", "Fetch", 0, {}, false), "待機中", StatusClass::Pending},
        {Entry("ws://a/", "WebSocket", 101), "101", StatusClass::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusText(c.entry), c.status);
        EXPECT_EQ(StatusClassOf(c.entry), c.statusClass) << c.status;
    }
    HarEntry sized = Entry("http://a/", "Image", 200);
    sized.response.contentSize = 1234567;
    EXPECT_EQ(SizeText(sized), "1,234,567");
    sized.response.fromCache = true;
    sized.response.contentSize = 12;
    EXPECT_EQ(SizeText(sized), "12 (ｷｬｯｼｭ)");
    EXPECT_EQ(SizeText(Entry("http://a/", "Image", 0, {}, false)), "");
    // Below a second the time is rounded to whole milliseconds, 12.4 giving 12; 1250 ms is written
    // as seconds. A negative time means there is none, so the text is empty.
    EXPECT_EQ(DurationText(12.4), "12 ms");
    EXPECT_EQ(DurationText(1250), "1.25 s");
    EXPECT_EQ(DurationText(-1), "");
}

// Five entries go into a table of three: ids 10 and 11 are dropped, and ids 12, 13 and 14 stand in
// rows 0 to 2 with the numbers 3 to 5.
TEST(RequestTable, KeepsItsBoundAndFindsChangedRows) {
    RequestTable table(3);
    for (std::uint64_t id = 10; id < 15; ++id) {
        HarEntry e = Entry("http://a/" + std::to_string(id), "Image", 0, {}, false);
        // Only id 10 has this frame, so the name must vanish when that row is dropped.
        e.frameName = id == 10 ? "gone" : "kept";
        table.Add(id, e);
    }
    ASSERT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Dropped(), 2u);
    EXPECT_EQ(table.Row(0).number, 3u);  // numbers count every request seen
    EXPECT_EQ(table.IdAt(0), 12u);
    EXPECT_FALSE(table.Change(10, Entry("http://a/10", "Image", 200)));  // dropped
    // Id 13 is in row 13 - 12 = 1. The new entry replaces the old one, but the row keeps its
    // number.
    const auto at = table.Change(13, Entry("http://a/13", "Image", 404));
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, 1u);
    EXPECT_EQ(table.Row(1).status, StatusClass::Client4xx);
    EXPECT_EQ(table.Row(1).number, 4u);
    // The dropped row's frame is no longer offered; the changed row no longer names one.
    EXPECT_EQ(table.FrameNames().count("gone"), 0u);
    // Ids 12, 13 and 14 were added with this frame; the change took it from 13, leaving two.
    EXPECT_EQ(table.FrameNames().at("kept"), 2u);
}

// A row's offset is its start measured from the start of its page, plus the time it was held. A
// page's span reaches to the latest end among its rows.
TEST(RequestTable, RowsStandOnTheirPagesAxis) {
    RequestTable table;
    HarEntry page = Entry("http://a/", "Document", 200);
    page.startedEpochMs = 1000000;
    // A phase of -1 did not take place and adds nothing: 2 + 3 + 1 + 10 + 4 = 20.
    page.timings = {-1, 2, 3, -1, 1, 10, 4};
    HarEntry image = Entry("http://a/i.png", "Image", 200);
    image.startedEpochMs = 1000050;
    image.heldMs = 0;
    image.timings = {5, -1, -1, -1, 0, 20, 25};
    HarEntry next = Entry("http://b/", "Document", 200);
    next.pageRef = "page_2";
    // Measured from page_1 this row would stand at 9000 + 30; on page_2 it is the first, so only
    // the 30 ms held remain. With its phases of 5 + 5 the span is 40.
    next.startedEpochMs = 1009000;
    next.heldMs = 30;
    next.timings = {0, -1, -1, -1, 0, 5, 5};
    table.Add(1, page);
    table.Add(2, image);
    table.Add(3, next);
    EXPECT_DOUBLE_EQ(table.Row(0).timing.offsetMs, 0);
    EXPECT_DOUBLE_EQ(table.Row(0).timing.TotalMs(), 20);
    EXPECT_DOUBLE_EQ(table.Row(1).timing.offsetMs, 50);
    // The image starts later and ends at 100, past the document's end at 20, so it sets the span
    // for the document's row too.
    EXPECT_DOUBLE_EQ(table.PageSpanMs(table.Row(0)), 100);  // 50 + 5 + 20 + 25
    // A page of its own, and the time held at a break before its phases.
    EXPECT_DOUBLE_EQ(table.Row(2).timing.offsetMs, 30);
    EXPECT_DOUBLE_EQ(table.PageSpanMs(table.Row(2)), 40);
}

}  // namespace
