#pragma once
// The batch append of the trace and timing-results views, with the line limit `LogLimit`. Lines
// are the edit control's lines (text blocks), the empty line after the last line break included.

#include <QPlainTextEdit>
#include <cstdint>
#include <string_view>

// n = the line count. When n + pendingLines > logLimit, the text from the start up to the
// beginning of line n + pendingLines - logLimit goes (all of it when that line does not exist),
// and n is counted again. Then the pending text (CP932, CR LF or LF) goes in at the beginning of
// the last line, n - 1, with the caret after it, and the undo history is dropped, as a replaced
// selection of an edit control drops it. A line longer than kShownLineBytes is shown shortened,
// its whole text kept with its block (framework/shown_lines.h). Returns n - 1, the line where the
// new text begins.
int AppendWithLineLimit(QPlainTextEdit& view, std::string_view pendingText,
                        std::int32_t pendingLines, std::int32_t logLimit);
