#include "framework/find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

#include "framework/qt_text.h"

namespace {

// Every match on a line, and the current one on top of it.
QColor MatchColor() { return QColor(255, 226, 64); }
QColor CurrentColor() { return QColor(255, 140, 0); }
// Counts follow the text at most this often while a window appends quickly.
constexpr int kRefreshMs = 100;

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

// Highlights the matches of each line and keeps their number in the line's user state, so that
// the bar counts without searching again; the highlighter itself redoes only the lines that
// change.
class FindHighlighter : public QSyntaxHighlighter {
public:
    explicit FindHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        format_.setBackground(MatchColor());
    }
    void SetExpression(const QRegularExpression& expression) { expression_ = expression; }

protected:
    void highlightBlock(const QString& text) override {
        const std::vector<FindMatch> matches = FindInLine(text, expression_);
        for (const FindMatch& m : matches) setFormat(m.first, m.second, format_);
        setCurrentBlockState(static_cast<int>(matches.size()));
    }

private:
    QRegularExpression expression_;
    QTextCharFormat format_;
};

FindBar::FindBar(QPlainTextEdit* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(6);

    auto* label = new QLabel(QLit("検索:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("findField"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(120);
    field_->setToolTip(QLit("検索する文字列 (入力すると同時に検索)"));
    field_->setStatusTip(QLit("検索する文字列を入力"));
    label->setBuddy(field_);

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

    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(case_);
    layout->addWidget(regex_);
    layout->addWidget(countLabel_);
    layout->addWidget(close_);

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
    connect(view_->document(), &QTextDocument::contentsChange, this, [this] { ScheduleRefresh(); });
    connect(view_, &QPlainTextEdit::selectionChanged, this, [this] { ShowSelectionAsCurrent(); });
    connect(view_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { ShowSelectionAsCurrent(); });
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
    if (highlighter_) {
        // Taking the highlighter off clears its formats; the text itself stays unchanged.
        const QSignalBlocker blocker(view_);
        delete highlighter_;
        highlighter_ = nullptr;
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

void FindBar::Rehighlight() {
    // Highlighting marks the widget's contents dirty, which it reports as a change of its text;
    // the text did not change, and its document must not count as modified.
    const QSignalBlocker blocker(view_);
    if (!highlighter_) highlighter_ = new FindHighlighter(view_->document());
    highlighter_->SetExpression(expression_);
    highlighter_->rehighlight();
}

void FindBar::OnPatternChanged() {
    if (!open_) return;
    const FindPattern pattern = Pattern();
    expression_ = pattern.Expression();
    invalid_ = !pattern.IsEmpty() && !expression_.isValid();
    if (pattern.IsEmpty() || invalid_) {
        expression_ = QRegularExpression();
        if (highlighter_) Rehighlight();
        current_ = QTextCursor();
        count_ = 0;
        index_ = 0;
        // Qt's own words say what is wrong with the expression.
        field_->setToolTip(invalid_ ? pattern.Expression().errorString()
                                    : QLit("検索する文字列 (入力すると同時に検索)"));
        ShowCurrent();
        ShowCount();
        return;
    }
    field_->setToolTip(QLit("検索する文字列 (入力すると同時に検索)"));
    Rehighlight();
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
    Refresh();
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
        match = pick(block, Part::kAll);
        if (match.hasSelection()) return match;
        block = forward ? block.next() : block.previous();
    }
    return pick(start, forward ? Part::kBefore : Part::kFromPosition);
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
    Refresh();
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
    if (open_ && !refresh_.isActive()) refresh_.start();
}

void FindBar::Refresh() {
    refresh_.stop();
    count_ = 0;
    index_ = 0;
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

QString FindBar::CountText() const {
    if (invalid_) return QLit("正規表現が正しくありません");
    if (field_->text().isEmpty()) return QString();
    if (count_ == 0) return QLit("見つかりません");
    if (index_ == 0) return QStringLiteral("- / %1").arg(count_);
    return QStringLiteral("%1 / %2").arg(index_).arg(count_);
}

void FindBar::ShowCount() {
    countLabel_->setText(CountText());
    const bool failed = invalid_ || (!field_->text().isEmpty() && count_ == 0);
    countLabel_->setStyleSheet(failed ? QStringLiteral("color: #c00000;") : QString());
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
