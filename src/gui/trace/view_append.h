#pragma once
// The batch append of the trace and timing-results views, with the line limit `LogLimit`. Lines
// are the edit control's lines (text blocks), the empty line after the last line break included.

#include <QPlainTextEdit>
#include <cstdint>
#include <string_view>

// Where the caret stands after a batch in a view that follows its newest lines: after the new
// text (the trace views), or at the beginning of its first line (the timing results, which so
// show the beginning of the new table).
enum class AppendCaret { kAfterText, kAtFirstNewLine };

// n = the line count. When n + pendingLines > logLimit, the text from the start up to the
// beginning of line n + pendingLines - logLimit goes (all of it when that line does not exist),
// and n is counted again. Then the pending text (CP932, CR LF or LF) goes in at the beginning of
// the last line, n - 1, and the undo history is dropped, as a replaced selection of an edit
// control drops it. A line longer than kShownLineBytes is shown shortened, its whole text kept
// with its block (gui/framework/shown_lines.h). The view then follows the new lines, with the caret
// where `caret` says, or, when the user has moved away from the end, stays on the text it showed
// with its caret and selection (gui/framework/tail_follower.h). Returns n - 1, the line where the
// new text begins.
int AppendWithLineLimit(QPlainTextEdit& view, std::string_view pendingText,
                        std::int32_t pendingLines, std::int32_t logLimit,
                        AppendCaret caret = AppendCaret::kAfterText);
