#include "gui/framework/find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "gui/framework/qt_text.h"

namespace {

// Every match on a line, and the current one on top of it.
QColor MatchColor() { return QColor(255, 226, 64); }
QColor CurrentColor() { return QColor(255, 140, 0); }
// Counts follow the text at most this often while a window appends quickly.
constexpr int kRefreshMs = 100;
// The pass over every line after a new pattern works in slices this long, so that the next
// key, a repaint or the window's new lines wait no longer than that.
constexpr qint64 kPassSliceMs = 12;
// The slice that the key itself runs: a short text is counted at once, a long one later.
constexpr qint64 kFirstSliceMs = 4;
// The pass takes a plain pattern's lines in runs of about this many characters.
constexpr qsizetype kPassRunChars = 32 * 1024;
// A plain pattern is looked for in runs of lines of about this many characters at once.
constexpr qsizetype kRunChars = 256 * 1024;
// The room between the bar's widgets, and the field's width: at least the first, the second
// before the bar puts everything on one row.
constexpr int kSpacing = 6;
constexpr int kFieldMinWidth = 100;
constexpr int kFieldOneRowWidth = 200;

}  // namespace

QRegularExpression FindPattern::Expression() const {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(regularExpression ? text : QRegularExpression::escape(text), options);
}

std::vector<FindMatch> FindInLine(const QString& line, const QRegularExpression& expression) {
    std::vector<FindMatch> matches;
    if (!expression.isValid() || expression.pattern().isEmpty()) return matches;
    QRegularExpressionMatchIterator it = expression.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int length = static_cast<int>(match.capturedLength());
        if (length > 0) matches.emplace_back(static_cast<int>(match.capturedStart()), length);
    }
    return matches;
}

// Highlights the matches of lines (a background format in each line's layout, as a syntax
// highlighter sets it) and keeps their number in the line's user state, so that the bar counts
// without searching again. It works line by line, for the lines it is given: a line that the
// window changes, the lines of the bar's pass. Unlike QSyntaxHighlighter it never lays a line
// out (moving a cursor through a wrapped line does) and never goes on to lines it was not given,
// so that a pass over a long log costs little more than the search itself. A line whose state
// is not above 0 holds no format of it: such a line without a match is not touched at all.
class FindHighlighter {
public:
    explicit FindHighlighter(QTextDocument* document) : document_(document) {
        format_.setBackground(MatchColor());
    }
    // Takes every highlight off (the text stays as it is).
    void Clear() {
        for (QTextBlock block = document_->firstBlock(); block.isValid(); block = block.next()) {
            if (block.userState() > 0) {
                block.layout()->clearFormats();
                document_->markContentsDirty(block.position(), block.length());
            }
            block.setUserState(-1);
        }
    }
    FindHighlighter(const FindHighlighter&) = delete;
    FindHighlighter& operator=(const FindHighlighter&) = delete;

    void SetExpression(const QRegularExpression& expression) { expression_ = expression; }

    void Highlight(const QTextBlock& block) {
        const bool none = !expression_.isValid() || expression_.pattern().isEmpty();
        Highlight(block, none ? std::vector<FindMatch>() : FindInLine(block.text(), expression_));
    }

    // The lines from first on, about maxChars of them, for a plain pattern without a line break
    // (which finds in a run of lines what it finds in each of them): one search over the run's
    // text. The line after the run.
    QTextBlock HighlightRun(const QTextBlock& first, qsizetype maxChars) {
        QTextBlock last = first;
        for (qsizetype size = first.length(); size < maxChars;) {
            const QTextBlock more = last.next();
            if (!more.isValid()) break;
            size += more.length();
            last = more;
        }
        QTextCursor run(document_);
        run.setPosition(first.position());
        run.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        // Line breaks come as U+2029, one character each: offsets are those of the document.
        const std::vector<FindMatch> all = FindInLine(run.selectedText(), expression_);
        auto m = all.begin();
        std::vector<FindMatch> mine;
        for (QTextBlock block = first;; block = block.next()) {
            const int start = block.position() - first.position();
            const int end = start + block.length();
            mine.clear();
            for (; m != all.end() && m->first < end; ++m)
                mine.emplace_back(m->first - start, m->second);
            Highlight(block, mine);
            if (block == last) return block.next();
        }
    }

    void Highlight(QTextBlock block, const std::vector<FindMatch>& matches) {
        if (!matches.empty() || block.userState() > 0) {
            QList<QTextLayout::FormatRange> ranges;
            ranges.reserve(static_cast<qsizetype>(matches.size()));
            for (const FindMatch& m : matches) ranges.append({m.first, m.second, format_});
            QTextLayout* layout = block.layout();
            if (layout->formats() != ranges) {
                layout->setFormats(ranges);
                document_->markContentsDirty(block.position(), block.length());
            }
        }
        block.setUserState(static_cast<int>(matches.size()));
    }

    // The lines of a change of the text (QTextDocument::contentsChange).
    void TextChanged(int from, int added) {
        const QTextBlock last = document_->findBlock(from + added);
        for (QTextBlock block = document_->findBlock(from); block.isValid(); block = block.next()) {
            Highlight(block);
            if (block == last) break;
        }
    }

private:
    QTextDocument* document_;
    QRegularExpression expression_;
    QTextCharFormat format_;
};

FindBar::FindBar(QPlainTextEdit* view, QWidget* parent) : QWidget(parent), view_(view) {
    Build();
    connect(view_->document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int added) {
                if (highlighter_) highlighter_->TextChanged(from, added);
                ScheduleRefresh();
            });
    connect(view_, &QPlainTextEdit::selectionChanged, this, [this] { ShowSelectionAsCurrent(); });
    connect(view_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { ShowSelectionAsCurrent(); });
}

FindBar::FindBar(FindTarget* target, QWidget* parent) : QWidget(parent), target_(target) {
    Build();
}

void FindBar::Build() {
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(kSpacing);

    label_ = new QLabel(QLit("検索:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("findField"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(kFieldMinWidth);
    field_->setToolTip(QLit("検索する文字列 (入力すると同時に検索)"));
    field_->setStatusTip(QLit("検索する文字列を入力"));
    label_->setBuddy(field_);

    auto button = [this](const char* text, const char* toolTip, const char* statusTip) {
        auto* b = new QToolButton(this);
        b->setText(QLit(text));
        b->setToolTip(QLit(toolTip));
        b->setStatusTip(QLit(statusTip));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    previous_ =
        button("▲ 前へ(&P)", "前の一致へ (Shift+F3, Shift+Enter)", "前の一致する文字列を検索");
    next_ = button("▼ 次へ(&N)", "次の一致へ (F3, Enter)", "次の一致する文字列を検索");
    case_ = new QCheckBox(QLit("大/小文字を区別(&C)"), this);
    case_->setToolTip(QLit("大文字と小文字を区別して検索"));
    case_->setStatusTip(QLit("大文字と小文字を区別するかどうかの切り替え"));
    regex_ = new QCheckBox(QLit("正規表現(&R)"), this);
    regex_->setToolTip(QLit("検索する文字列を正規表現として扱う"));
    regex_->setStatusTip(QLit("正規表現で検索するかどうかの切り替え"));
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("findCount"));
    countLabel_->setMinimumWidth(countLabel_->fontMetrics().horizontalAdvance(QLit("9999 / 9999")));
    countLabel_->setStatusTip(QLit("現在の一致 / 一致の数"));
    close_ = button("×", "検索ﾊﾞｰを閉じる (Esc)", "検索ﾊﾞｰを閉じる");

    // The rows are filled by Arrange, which puts everything on one row where it fits.
    for (QHBoxLayout*& row : rows_) {
        row = new QHBoxLayout;
        row->setSpacing(layout->spacing());
        layout->addLayout(row);
    }
    Arrange();

    connect(field_, &QLineEdit::textChanged, this, [this] { OnPatternChanged(); });
    connect(case_, &QCheckBox::toggled, this, [this] { OnPatternChanged(); });
    connect(regex_, &QCheckBox::toggled, this, [this] { OnPatternChanged(); });
    connect(next_, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(previous_, &QToolButton::clicked, this, [this] { FindPrevious(); });
    connect(close_, &QToolButton::clicked, this, [this] { Close(); });
    field_->installEventFilter(this);

    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    pass_.setSingleShot(true);
    pass_.setInterval(0);
    connect(&pass_, &QTimer::timeout, this, [this] { RunPass(kPassSliceMs); });
    hide();
}

FindBar::~FindBar() = default;

FindPattern FindBar::Pattern() const {
    FindPattern pattern;
    pattern.text = field_->text();
    pattern.caseSensitive = case_->isChecked();
    pattern.regularExpression = regex_->isChecked();
    return pattern;
}

void FindBar::Open() {
    open_ = true;
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    OnPatternChanged();
}

void FindBar::Close() {
    open_ = false;
    refresh_.stop();
    StopPass();
    if (target_) {
        target_->SetFindExpression(QRegularExpression(), false);
        target_->DropCurrentMatch();
        count_ = 0;
        index_ = 0;
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        hide();
        QWidget* shown = target_->FindWidget();
        if (hadFocus || !shown->hasFocus()) shown->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (highlighter_) {
        // Taking the highlighter off clears its formats; the text itself stays unchanged.
        const QSignalBlocker blocker(view_);
        QTextCursor edit(view_->document());
        edit.beginEditBlock();
        highlighter_->Clear();
        edit.endEditBlock();
        highlighter_.reset();
    }
    current_ = QTextCursor();
    count_ = 0;
    index_ = 0;
    view_->setExtraSelections({});
    ShowSelectionAsCurrent();
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus || !view_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
}

void FindBar::StopPass() {
    pass_.stop();
    passAt_ = QTextCursor();
    targetCounting_ = false;
}

void FindBar::StartPass() {
    StopPass();
    if (target_) {
        refresh_.stop();
        target_->SetFindExpression(expression_, literal_);
        target_->StartCount();
        targetCounting_ = true;
        RunPass(kFirstSliceMs);
        return;
    }
    refresh_.stop();  // the pass counts at its end
    // Highlighting marks the widget's contents dirty, which it reports as a change of its text;
    // the text did not change, and its document must not count as modified.
    const QSignalBlocker blocker(view_);
    // One edit of the document for all the lines, not one each (what the document does at the
    // end of an edit costs more than a line's highlighting).
    QTextCursor edit(view_->document());
    edit.beginEditBlock();
    if (!highlighter_) highlighter_ = std::make_unique<FindHighlighter>(view_->document());
    highlighter_->SetExpression(expression_);
    // The lines on screen first, so that what the user sees is right at once.
    const QTextBlock top = view_->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock bottom =
        view_->cursorForPosition(QPoint(0, view_->viewport()->height() - 1)).block();
    passAt_ = QTextCursor(view_->document());
    for (QTextBlock b = top; b.isValid(); b = b.next()) {
        highlighter_->Highlight(b);
        if (b == bottom) break;
    }
    edit.endEditBlock();
    RunPass(kFirstSliceMs);
}

bool FindBar::RunPass(qint64 sliceMs) {
    if (target_) {
        if (!targetCounting_) return true;
        if (!target_->CountSome(sliceMs)) {
            pass_.start();
            return false;
        }
        targetCounting_ = false;
        Count();
        return true;
    }
    if (passAt_.isNull()) return true;
    QElapsedTimer clock;
    clock.start();
    {
        const QSignalBlocker blocker(view_);  // as in StartPass
        QTextCursor edit(view_->document());
        edit.beginEditBlock();
        QTextBlock block = passAt_.block();
        while (block.isValid()) {
            if (literal_) {
                block = highlighter_->HighlightRun(block, kPassRunChars);
            } else {
                for (int n = 0; n < 64 && block.isValid(); ++n, block = block.next())
                    highlighter_->Highlight(block);
            }
            if (sliceMs >= 0 && clock.elapsed() >= sliceMs) break;
        }
        edit.endEditBlock();
        if (block.isValid()) {
            passAt_.setPosition(block.position());
            pass_.start();
            return false;
        }
    }
    StopPass();
    Count();
    return true;
}

void FindBar::OnPatternChanged() {
    if (!open_) return;
    const FindPattern pattern = Pattern();
    expression_ = pattern.Expression();
    // A plain text without a line break finds the same in many lines at once as in each.
    literal_ = !pattern.regularExpression && !pattern.text.contains(QChar::ParagraphSeparator) &&
               !pattern.text.contains(QChar::LineSeparator) &&
               !pattern.text.contains(QLatin1Char('\n'));
    invalid_ = !pattern.IsEmpty() && !expression_.isValid();
    if (pattern.IsEmpty() || invalid_) {
        expression_ = QRegularExpression();
        literal_ = false;
        current_ = QTextCursor();
        count_ = 0;
        index_ = 0;
        // The highlights of the last pattern go, a slice at a time.
        if (target_) {
            StopPass();
            target_->SetFindExpression(expression_, false);
            target_->DropCurrentMatch();
        } else if (highlighter_) {
            StartPass();
        }
        // Qt's own words say what is wrong with the expression.
        field_->setToolTip(invalid_ ? pattern.Expression().errorString()
                                    : QLit("検索する文字列 (入力すると同時に検索)"));
        ShowCurrent();
        ShowCount();
        return;
    }
    field_->setToolTip(QLit("検索する文字列 (入力すると同時に検索)"));
    if (target_) {
        target_->SetFindExpression(expression_, literal_);
        found_ = target_->GoToMatch(true, true);
        count_ = 0;
        index_ = 0;
        StartPass();
        ShowCount();
        return;
    }
    // Incremental: from where the current match begins, else from the top of what is shown.
    int from = current_.isNull() ? view_->cursorForPosition(QPoint(0, 0)).block().position()
                                 : current_.selectionStart();
    if (view_->textCursor().hasSelection() && current_.isNull()) {
        from = view_->textCursor().selectionStart();
    }
    const QTextCursor match = Search(from, true);
    if (match.hasSelection()) {
        Select(match);
    } else {
        current_ = QTextCursor();
        ShowCurrent();
    }
    // The search went round the whole text: no match means none to count.
    found_ = match.hasSelection();
    count_ = 0;
    index_ = 0;
    StartPass();
    ShowCount();
}

QTextCursor FindBar::Search(int position, bool forward) const {
    QTextDocument* text = view_->document();
    const QTextBlock start = text->findBlock(position);
    if (!start.isValid() || !expression_.isValid() || expression_.pattern().isEmpty()) return {};
    const int offset = position - start.position();
    // The match of a line that the search takes: the first (forward) or last (backward) one,
    // of those that start after the position (before / after it, by before).
    enum class Part { kAll, kBefore, kFromPosition };
    auto pick = [&](const QTextBlock& block, Part part) -> QTextCursor {
        const std::vector<FindMatch> matches = FindInLine(block.text(), expression_);
        auto wanted = [&](const FindMatch& m) {
            if (part == Part::kBefore) return m.first < offset;
            if (part == Part::kFromPosition) return m.first >= offset;
            return true;
        };
        auto found = [&](const FindMatch& m) {
            QTextCursor cursor(text);
            cursor.setPosition(block.position() + m.first);
            cursor.setPosition(block.position() + m.first + m.second, QTextCursor::KeepAnchor);
            return cursor;
        };
        if (forward) {
            for (const FindMatch& m : matches) {
                if (wanted(m)) return found(m);
            }
        } else {
            for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
                if (wanted(*it)) return found(*it);
            }
        }
        return {};
    };
    // The position's own line first (the part ahead of the position), then every other line
    // around the text once, then the rest of the position's line.
    QTextCursor match = pick(start, forward ? Part::kFromPosition : Part::kBefore);
    if (match.hasSelection()) return match;
    for (QTextBlock block = forward ? start.next() : start.previous();;) {
        if (!block.isValid()) block = forward ? text->firstBlock() : text->lastBlock();
        if (block == start) break;
        if (literal_) {
            // Many lines at a time: the run of lines ahead, up to the position's line or the
            // end of the text, searched as one text for the first (last) line with a match.
            QTextBlock first = block, last = block;
            for (qsizetype size = block.length(); size < kRunChars;) {
                const QTextBlock more = forward ? last.next() : first.previous();
                if (!more.isValid() || more == start) break;
                size += more.length();
                (forward ? last : first) = more;
            }
            const QTextBlock hit = LineWithMatch(first, last, forward);
            if (!hit.isValid()) {
                block = forward ? last.next() : first.previous();
                continue;
            }
            block = hit;
        }
        match = pick(block, Part::kAll);
        if (match.hasSelection()) return match;
        block = forward ? block.next() : block.previous();
    }
    return pick(start, forward ? Part::kBefore : Part::kFromPosition);
}

QTextBlock FindBar::LineWithMatch(const QTextBlock& first, const QTextBlock& last,
                                  bool forward) const {
    QTextCursor run(view_->document());
    run.setPosition(first.position());
    run.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    // Line breaks come as U+2029, one character each: offsets are those of the document.
    const QString text = run.selectedText();
    qsizetype at = -1;
    if (forward) {
        const QRegularExpressionMatch m = expression_.match(text);
        if (m.hasMatch()) at = m.capturedStart();
    } else {
        for (QRegularExpressionMatchIterator it = expression_.globalMatch(text); it.hasNext();)
            at = it.next().capturedStart();
    }
    return at < 0 ? QTextBlock()
                  : view_->document()->findBlock(first.position() + static_cast<int>(at));
}

void FindBar::FindNext() { Step(true); }

void FindBar::FindPrevious() { Step(false); }

void FindBar::Step(bool forward) {
    // A closed bar opens and finds from what is shown, as typing the pattern again would.
    if (!open_) {
        Open();
        return;
    }
    if (!expression_.isValid() || expression_.pattern().isEmpty()) return;
    if (target_) {
        target_->GoToMatch(forward, false);
        if (targetCounting_) {
            ShowCount();
        } else {
            Count();
        }
        return;
    }
    // After (before) the current match; from where a cut one was; else from the caret.
    int from;
    if (IsMatch(current_)) {
        from = forward ? current_.selectionEnd() : current_.selectionStart();
    } else if (current_.isNull()) {
        const QTextCursor caret = view_->textCursor();
        from = forward ? caret.selectionEnd() : caret.selectionStart();
    } else {
        from = current_.position();
    }
    const QTextCursor match = Search(from, forward);
    if (match.hasSelection()) Select(match);
    // While the pass counts, its end places the current match among the others.
    if (passAt_.isNull()) {
        Count();
    } else {
        ShowCount();
    }
}

void FindBar::Select(const QTextCursor& match) {
    current_ = match;
    view_->setTextCursor(match);
    view_->ensureCursorVisible();
    ShowCurrent();
}

bool FindBar::IsMatch(const QTextCursor& cursor) const {
    if (cursor.isNull() || !cursor.hasSelection()) return false;
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    const FindMatch wanted(cursor.selectionStart() - block.position(),
                           cursor.selectionEnd() - cursor.selectionStart());
    for (const FindMatch& m : FindInLine(block.text(), expression_)) {
        if (m == wanted) return true;
    }
    return false;
}

void FindBar::ShowCurrent() {
    if (!view_) return;
    QList<QTextEdit::ExtraSelection> marks;
    if (current_.hasSelection()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = current_;
        mark.format.setBackground(CurrentColor());
        marks.append(mark);
    }
    view_->setExtraSelections(marks);
    ShowSelectionAsCurrent();
}

void FindBar::ShowSelectionAsCurrent() {
    if (!view_) return;
    const QTextCursor selection = view_->textCursor();
    const bool isCurrent = open_ && current_.hasSelection() && selection.hasSelection() &&
                           selection.selectionStart() == current_.selectionStart() &&
                           selection.selectionEnd() == current_.selectionEnd();
    if (isCurrent == ownPalette_.has_value()) return;
    if (isCurrent) {
        ownPalette_ = view_->palette();
        QPalette palette = *ownPalette_;
        // Both while the widget has the keyboard and while the bar's field has it.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Highlight, CurrentColor());
            palette.setColor(group, QPalette::HighlightedText, Qt::black);
        }
        view_->setPalette(palette);
    } else {
        view_->setPalette(*ownPalette_);
        ownPalette_.reset();
    }
}

void FindBar::ScheduleRefresh() {
    // Not while the pass runs: its end counts anyway.
    if (open_ && passAt_.isNull() && !refresh_.isActive()) refresh_.start();
}

void FindBar::Refresh() {
    refresh_.stop();
    if (target_) {
        if (targetCounting_) {
            RunPass(-1);
        } else {
            Count();
        }
        return;
    }
    if (!passAt_.isNull()) {
        RunPass(-1);  // which counts at its end
        return;
    }
    Count();
}

void FindBar::Count() {
    count_ = 0;
    index_ = 0;
    if (target_) {
        if (open_ && expression_.isValid() && !expression_.pattern().isEmpty()) {
            // The count shows at most what an int holds; a text that large is not opened.
            count_ = static_cast<int>(std::min<qint64>(target_->CountedMatches(), INT_MAX));
            index_ = static_cast<int>(std::min<qint64>(target_->CurrentMatchIndex(), INT_MAX));
        }
        ShowCount();
        return;
    }
    if (!open_ || !highlighter_ || !expression_.isValid() || expression_.pattern().isEmpty()) {
        ShowCount();
        return;
    }
    // A current match whose text was cut or changed is no longer one.
    if (!current_.isNull() && !IsMatch(current_)) {
        const int position = current_.selectionStart();
        current_ = QTextCursor(view_->document());
        current_.setPosition(position);
        ShowCurrent();
    }
    const bool haveCurrent = current_.hasSelection();
    const QTextBlock currentBlock =
        haveCurrent ? view_->document()->findBlock(current_.selectionStart()) : QTextBlock();
    for (QTextBlock block = view_->document()->firstBlock(); block.isValid();
         block = block.next()) {
        if (haveCurrent && block == currentBlock) {
            int rank = 0;
            const int start = current_.selectionStart() - block.position();
            for (const FindMatch& m : FindInLine(block.text(), expression_)) {
                ++rank;
                if (m.first == start) break;
            }
            index_ = count_ + rank;
        }
        count_ += std::max(0, block.userState());
    }
    ShowCount();
}

bool FindBar::Counting() const {
    return (target_ ? targetCounting_ : !passAt_.isNull()) && !field_->text().isEmpty() &&
           !invalid_;
}

QString FindBar::CountText() const {
    if (invalid_) return QLit("正規表現が正しくありません");
    if (field_->text().isEmpty()) return QString();
    if (Counting()) return found_ ? QLit("検索中...") : QLit("見つかりません");
    if (count_ == 0) return QLit("見つかりません");
    if (index_ == 0) return QStringLiteral("- / %1").arg(count_);
    return QStringLiteral("%1 / %2").arg(index_).arg(count_);
}

void FindBar::ShowCount() {
    countLabel_->setText(CountText());
    const bool failed =
        invalid_ || (!field_->text().isEmpty() && (Counting() ? !found_ : count_ == 0));
    countLabel_->setStyleSheet(failed ? QStringLiteral("color: #c00000;") : QString());
    Arrange();  // a longer message may need a row of its own
}

int FindBar::RowWidth(std::initializer_list<QWidget*> widgets) const {
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right() - kSpacing;
    for (QWidget* w : widgets) {
        width += kSpacing + (w == field_ ? kFieldOneRowWidth
                                         : std::max(w->sizeHint().width(), w->minimumWidth()));
    }
    return width;
}

void FindBar::Arrange() {
    // One row where everything fits at its full size; else the field and the buttons that move
    // between matches on the first row and the toggles with the count below, the count on a
    // row of its own when a long message does not fit beside them. Nothing is ever cut or
    // drawn over another widget.
    const int available = width();
    int rows = 3;
    if (RowWidth({label_, field_, previous_, next_, case_, regex_, countLabel_, close_}) <=
        available) {
        rows = 1;
    } else if (RowWidth({case_, regex_, countLabel_}) <= available) {
        rows = 2;
    }
    if (rows == rowCount_) return;
    rowCount_ = rows;
    for (QHBoxLayout* row : rows_) {
        while (QLayoutItem* item = row->takeAt(0)) delete item;
    }
    QHBoxLayout* first = rows_[0];
    QHBoxLayout* second = rows_[rows == 1 ? 0 : 1];
    QHBoxLayout* third = rows_[rows == 3 ? 2 : rows - 1];
    first->addWidget(label_);
    first->addWidget(field_, 1);
    first->addWidget(previous_);
    first->addWidget(next_);
    if (rows > 1) first->addWidget(close_);
    second->addWidget(case_);
    second->addWidget(regex_);
    third->addWidget(countLabel_);
    if (rows == 1) {
        first->addWidget(close_);
    } else {
        second->addStretch(1);
        if (third != second) third->addStretch(1);
    }
}

int FindBar::RowCount() const { return rowCount_; }

void FindBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (key->modifiers() & Qt::ShiftModifier) {
                    FindPrevious();
                } else {
                    FindNext();
                }
                return true;
            case Qt::Key_Escape:
                Close();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
