#pragma once
// The shown copy of long lines in the edit views. A text from the web can be megabytes on one
// line, and Qt lays a line out in time that grows faster than its length (a wrapped megabyte takes
// a minute); so a line longer than kShownLineBytes bytes of CP932 is shown shortened: its first
// bytes and a mark that says how many bytes were left out. The whole line stays with its text
// block, and WholeText gives the text back as it was put in (saving, a second view of the same
// document). The widget stays an ordinary QPlainTextEdit: what it shows, selects, copies, finds
// and prints is the shown copy. UI thread only.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The longest line shown whole, in bytes of CP932 (its line end not counted).
inline constexpr std::size_t kShownLineBytes = 8192;
// The longest document title shown whole in window captions and the window menu, which show far
// less of it (a megabyte caption cost a third of a second at every repaint of the frame).
inline constexpr std::size_t kShownTitleBytes = 256;

// The shown form of one line (CP932, without its line end): the line itself when it is at most
// limit bytes long; else its first bytes, up to the limit and never half a character, and the
// mark "…[以下 N ﾊﾞｲﾄ省略]" with the number of bytes left out.
std::string ShownLine(std::string_view line, std::size_t limit = kShownLineBytes);

// Inserts CP932 text at cursor, which stands at the beginning of a block: CR LF, LF and a lone CR
// each end a line (as in ToLf), each line goes in as ShownLine gives it, and a shortened line keeps
// its whole text with its block. The line the cursor stood in keeps its own whole text; text after
// the last line end joins it. The cursor ends after the inserted text.
void InsertShownText(QTextCursor& cursor, std::string_view cp932);

// Whether the block shows a shortened line.
bool IsShortened(const QTextBlock& block);
// The whole line of a block in CP932: the line as it was put in when it was shortened, otherwise
// the block's text.
std::string WholeLine(const QTextBlock& block);
// The whole line of a shortened block, taken from it (it then shows its text as its line);
// nothing for a block that shows its whole line. With KeepWholeLine, for an edit that moves a
// block's text into another block (cutting the lines before it).
std::optional<std::string> TakeWholeLine(QTextBlock block);
// Gives a block that shows ShownLine(line) its whole line (nothing: the block shows all of it).
void KeepWholeLine(QTextBlock block, std::optional<std::string> line);

// The whole text of the document in CP932, lines ended with CR LF (the last block has none).
std::string WholeText(const QTextDocument& document);

// From now on, an edit of the document's text that is not one of the functions above (the user's
// typing in an editable view) makes the shown text of each line it touches that line's whole text.
void ForgetWholeLinesOnEdit(QTextDocument& document);
