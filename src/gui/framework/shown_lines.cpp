#include "gui/framework/shown_lines.h"

#include <QHash>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/codec/cp932.h"
#include "gui/framework/qt_text.h"

namespace {

// What a shortened block keeps of its whole line. The block shows the line's head and the mark;
// when the head comes back from the shown text byte for byte (CP932 through UTF-16 and back),
// only the rest of the line is kept here, else the whole line. The shown text itself is kept as
// its length and hash: a change of the block's text (not of its formats) is an edit of the line.
class WholeLineData final : public QTextBlockUserData {
public:
    std::string kept;    // the rest after the head, or the whole line
    int headChars = -1;  // the head's length in the block's text; -1: kept is the whole line
    int shownLength = 0;
    std::size_t shownHash = 0;

    bool Shows(const QString& text) const {
        return text.size() == shownLength && qHash(text) == shownHash;
    }
    std::string Line(const QTextBlock& block) const {
        if (headChars < 0) return kept;
        std::string line = FromQString(block.text().left(headChars));
        line += kept;
        return line;
    }
};

const WholeLineData* DataOf(const QTextBlock& block) {
    return dynamic_cast<const WholeLineData*>(block.userData());
}

// The length of the longest start of line that is at most limit bytes and ends between two
// characters (a lead byte takes the byte after it).
std::size_t HeadLength(std::string_view line, std::size_t limit) {
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t step =
            IsCp932Lead(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

// The end of the line that starts at pos (the text's size when no line end follows) and where
// the next line starts.
struct LineEnd {
    std::size_t end;
    std::size_t next;
};
LineEnd FindLineEnd(std::string_view text, std::size_t pos) {
    const char* base = text.data();
    const std::size_t n = text.size();
    const void* lf = std::memchr(base + pos, '\n', n - pos);
    const std::size_t nl = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
    if (const void* cr = std::memchr(base + pos, '\r', nl - pos)) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        return {at, at + 1 == nl && nl < n ? nl + 1 : at + 1};  // CR LF, or a lone CR
    }
    return {nl, nl == n ? n : nl + 1};
}

}  // namespace

std::string ShownLine(std::string_view line, std::size_t limit) {
    if (line.size() <= limit) return std::string(line);
    static const std::string open = Sjis("…[以下 ");
    static const std::string close = Sjis(" ﾊﾞｲﾄ省略]");
    const std::size_t head = HeadLength(line, limit);
    std::string shown;
    shown.reserve(head + open.size() + close.size() + 20);
    shown.append(line.substr(0, head));
    shown += open;
    shown += std::to_string(line.size() - head);
    shown += close;
    return shown;
}

void InsertShownText(QTextCursor& cursor, std::string_view text) {
    QTextDocument* document = cursor.document();
    const int firstBlock = cursor.blockNumber();
    QTextBlock start = cursor.block();
    std::optional<std::string> last = TakeWholeLine(start);

    // What follows the last line end joins the line the cursor stood in; when that line is to be
    // shortened, it is shown again as a whole.
    std::size_t tailStart = text.size();
    while (tailStart > 0 && text[tailStart - 1] != '\n' && text[tailStart - 1] != '\r') --tailStart;
    const std::string_view tail = text.substr(tailStart);
    std::string shownTail(tail);
    if (!tail.empty()) {
        std::string joined(tail);
        joined += last ? *last : FromQString(start.text());
        if (joined.size() > kShownLineBytes) {
            QTextCursor old(start);
            old.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            old.removeSelectedText();
            shownTail = ShownLine(joined);
            last = std::move(joined);
        } else {
            last.reset();
        }
    }

    // The shown text goes in a piece at a time, so that a text of many lines is never held
    // whole a second time (as CP932 and as UTF-16) beside the document's own copy.
    constexpr std::size_t kPiece = 256 * 1024;
    std::string piece;
    auto insertPiece = [&] {
        cursor.insertText(ToQString(piece));
        piece.clear();
    };
    std::vector<std::pair<int, std::string>> shortened;  // line number, whole line
    int lines = 0;
    for (std::size_t pos = 0; pos < tailStart; ++lines) {
        const LineEnd at = FindLineEnd(text, pos);
        const std::string_view line = text.substr(pos, at.end - pos);
        if (line.size() > kShownLineBytes) {
            piece += ShownLine(line);
            shortened.emplace_back(lines, std::string(line));
        } else {
            piece.append(line);
        }
        piece += '\n';
        if (piece.size() >= kPiece) insertPiece();
        pos = at.next;
    }
    piece += shownTail;
    insertPiece();

    // Every block from the first one inserted gets its whole line, or none.
    QTextBlock block = document->findBlockByNumber(firstBlock);
    std::size_t next = 0;
    for (int k = 0; k < lines && block.isValid(); ++k, block = block.next()) {
        if (next < shortened.size() && shortened[next].first == k) {
            KeepWholeLine(block, std::move(shortened[next].second));
            ++next;
        } else {
            KeepWholeLine(block, std::nullopt);
        }
    }
    if (block.isValid()) KeepWholeLine(block, std::move(last));
}

bool IsShortened(const QTextBlock& block) { return DataOf(block) != nullptr; }

std::string WholeLine(const QTextBlock& block) {
    if (const WholeLineData* data = DataOf(block)) return data->Line(block);
    return FromQString(block.text());
}

std::optional<std::string> TakeWholeLine(QTextBlock block) {
    auto* data = dynamic_cast<WholeLineData*>(block.userData());
    if (!data) return std::nullopt;
    std::string line = data->Line(block);
    block.setUserData(nullptr);
    return line;
}

void KeepWholeLine(QTextBlock block, std::optional<std::string> line) {
    if (!line) {
        if (DataOf(block)) block.setUserData(nullptr);
        return;
    }
    auto data = std::make_unique<WholeLineData>();
    const QString shown = block.text();
    data->shownLength = static_cast<int>(shown.size());
    data->shownHash = qHash(shown);
    const std::size_t head = HeadLength(*line, kShownLineBytes);
    const QString headText = ToQString(std::string_view(*line).substr(0, head));
    if (shown.startsWith(headText) &&
        FromQString(headText) == std::string_view(*line).substr(0, head)) {
        data->headChars = static_cast<int>(headText.size());
        data->kept = line->substr(head);
    } else {
        data->kept = std::move(*line);
    }
    block.setUserData(data.release());
}

std::string WholeText(const QTextDocument& document) {
    std::string text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) text += "\r\n";
        if (const WholeLineData* data = DataOf(block))
            text += data->Line(block);
        else
            text += FromQString(block.text());
    }
    return text;
}

void ForgetWholeLinesOnEdit(QTextDocument& document) {
    QObject::connect(&document, &QTextDocument::contentsChange, &document,
                     [&document](int from, int, int added) {
                         const QTextBlock last = document.findBlock(from + added);
                         for (QTextBlock block = document.findBlock(from); block.isValid();
                              block = block.next()) {
                             if (const WholeLineData* data = DataOf(block);
                                 data && !data->Shows(block.text()))
                                 block.setUserData(nullptr);
                             if (block == last) break;
                         }
                     });
}
