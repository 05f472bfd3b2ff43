#pragma once
// The texts of the trace log and of the timing results: one function per line form, so that the
// handlers only decide which lines to write and the forms are tested on their own. Arguments and
// results are CP932 bytes; the fixed Japanese parts are converted once. Plain functions, no state
// beyond those constants, UI thread (the constants are built on first use).

#include <cstdint>
#include <string>
#include <string_view>

namespace trace_lines {

// Texts from a page, a server or the browser are put into the lines below so that they cannot
// make lines of their own: a control byte other than TAB becomes "\xHH" (upper-case hex); in a
// field of one line (a URL, title, name, attribute, MIME type, size, date) CR and LF become "\r"
// and "\n", except that the values of a header that the browser joined with LF (a date, a
// header line) are joined with ", " as HTTP joins them. A text of several lines keeps its line
// breaks, but a line of it that begins like one of the program's own lines (a heading's '[' or
// '<', the separator, "DEBUG :", an item name) gets its first character as "\xHH" (each byte of
// a double-byte one), so that no text from the web reads as the program's.

// The request's header lines ("Name: value", each ended by CR LF) as one entry; several Cookie
// headers joined make one line with "; ".
std::string HeaderLines(std::string_view headers);
// Decoded request data (one item per line): its line breaks stay, they are the user's data.
std::string DecodedLines(std::string decoded);

// --- Trace log: every event's group of lines begins with the separator ----------------------

const std::string& Separator();  // "----------"

// BeforeNavigate2.
std::string NavigationStart(bool topLevel, std::string_view url);  // [全体更新開始]/[ﾌﾚｰﾑ更新開始]
std::string DocTitle(std::string_view title);
std::string TargetFrame(std::string_view targetFrame);
const std::string& HeaderHeading();  // "<HEADER>"
std::string PostDataHeading(char decodeLetter);
// After the POST DATA: the browser kept the contents of files (or, whole, all of the body) back.
std::string PostDataUnavailable(bool whole);
std::string UrlArgumentsHeading(char decodeLetter);
std::string CookieHeading(char decodeLetter);

// NavigateComplete2.
std::string Received(std::string_view url);
std::string ReceivedRequestedUrl(std::string_view url);  // "完了1 URL=%s"
std::string ReceivedResponseUrl(std::string_view url);   // "完了2 URL=%s"
// "ｽﾃｰﾀｽ=%s": the HTTP status with its text (the usual phrase when the response gave none) and,
// for a navigation that ended at its response without a document, why; else the browser's reason
// when no response came; else nothing after the '='. ended is a NavigationEnd value or 0.
std::string Status(std::int32_t httpStatus, std::string_view statusText, std::string_view failure,
                   std::int32_t ended);

// DocumentComplete.
std::string ContentComplete(std::string_view url);
std::string Size(std::string_view size);
std::string Charset(std::string_view charset);
std::string Security(std::string_view security);
std::string MimeType(std::string_view mimeType);
std::string Updated(std::string_view date);
std::string FrameDocumentUnreachable(std::int32_t index);  // the frame gave no document
std::string FrameUrlUnmatched(std::int32_t index);         // its URL matched no record

// New windows and clicks.
const std::string& WindowCreated();  // "[ｳｨﾝﾄﾞｳ作成]"
std::string Click(std::int32_t x, std::int32_t y, bool shift, bool ctrl, bool alt,
                  std::int32_t keyCode);
std::string ClickElement(std::string_view tag, std::string_view id, std::string_view className,
                         std::string_view title);
std::string Input(std::string_view name, std::string_view type);
std::string Anchor(std::string_view href, std::string_view name, std::string_view target);
std::string Form(std::string_view name, std::string_view action, std::string_view method);

// Navigations that came faster than the trace could follow and were left out of it.
std::string NavigationsLeftOut(std::int32_t count);  // "[ﾄﾚｰｽ省略] : 省略したﾅﾋﾞｹﾞｰﾄ=%d件"

// What a rule did, in the trace's word for the rules file's ("block", "delay", else "respond"):
// "遮断", "遅延", "応答".
std::string RuleActionWord(std::string_view action);
// A rule acted on a navigation: "[ﾙｰﾙ適用] : 遮断(理由) ﾙｰﾙ=名前 URL=..." (応答, 遅延(N ms)).
// action is the rules file's word ("block", "respond", "delay").
std::string RuleActed(std::string_view ruleName, std::string_view action, std::string_view detail,
                      std::string_view url);

// The browser's process ended under the window (killed, crashed); a process that showed its
// page or a frame ended.
const std::string& BrowserProcessGone();  // "[ﾌﾞﾗｳｻﾞ異常終了] : ..."
const std::string& RendererGone();        // "[ﾚﾝﾀﾞﾗ異常終了] : ..."

// The arguments of a repeated navigation held and released.
const std::string& ArgumentsLocked();
const std::string& ArgumentsReleased();

// --- Timing results ---------------------------------------------------------------------------

// A duration in milliseconds as "%2d.%03d" of seconds and milliseconds: 1234 is " 1.234".
std::string Duration(std::int32_t ms);

// The three heading rows of a page table: 51 '=', the column names, 51 '-'.
const std::string& TableTop();
const std::string& TableColumns();
const std::string& TableRule();

// The rows of one record, by where it stands in the table. state is the record's state letter.
std::string PageRow(std::string_view state, std::int32_t totalMs, std::int32_t transferMs,
                    std::string_view url);
std::string FrameRow(std::int32_t index, std::string_view state, std::int32_t totalMs,
                     std::int32_t transferMs, std::string_view url);
std::string UnlistedRow(std::string_view state, std::int32_t totalMs, std::int32_t transferMs,
                        std::string_view url);
std::string LateFrameRow(std::string_view state, std::int32_t totalMs, std::int32_t transferMs,
                         std::string_view url);
// The optional rows after a record's row: its response URL and its laid-out URL.
std::string ReceivedUrlRow(std::string_view url);
std::string CompletedUrlRow(std::string_view url);
std::string MaxWaitingRow(std::int32_t maxWaiting);
// The line that opens the entry of a frame completed after its page's table.
const std::string& LateFrameSeparator();

}  // namespace trace_lines
