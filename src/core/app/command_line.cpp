#include "core/app/command_line.h"

#include "core/codec/cp932.h"

namespace {

bool IsLead(char c) { return IsCp932Lead(static_cast<unsigned char>(c)); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The byte count of the character at i: a lead byte takes its trail byte with it (when the text
// does not end first).
std::size_t CharLength(std::string_view text, std::size_t i) {
    return IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
}

bool IsOptionName(std::string_view argument) {
    return !argument.empty() && (argument.front() == '-' || argument.front() == '+');
}

}  // namespace

bool ArgumentCollector::AddArgument(std::string_view argument) {
    if (IsOptionName(argument)) {
        if (waiting_) list_.push_back({waitingName_, {}});
        waitingName_ = std::string(argument);
        waiting_ = true;
        return true;
    }
    if (!waiting_) return false;
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        argument = argument.substr(1, argument.size() - 2);
    list_.push_back({std::move(waitingName_), std::string(argument)});
    waitingName_.clear();
    waiting_ = false;
    return true;
}

bool ArgumentCollector::Finish() {
    if (waiting_) list_.push_back({std::move(waitingName_), {}});
    waitingName_.clear();
    waiting_ = false;
    return true;
}

int SplitCommandLine(std::string_view text, OptionList& list) {
    enum class State { Between, Plain, Quoted, Escape };
    list.clear();
    ArgumentCollector collector(list);
    State state = State::Between;
    State escapeReturn = State::Plain;
    std::size_t argumentStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        switch (state) {
            case State::Between:
                if (IsBlank(c)) {
                    ++i;
                    break;
                }
                argumentStart = i;
                if (c == '\\') {
                    state = State::Escape;
                    escapeReturn = State::Plain;
                    ++i;
                } else if (c == '"') {
                    state = State::Quoted;
                    ++i;
                } else {
                    state = State::Plain;
                    i += CharLength(text, i);
                }
                break;
            case State::Plain:
                if (IsLead(c)) {
                    i += CharLength(text, i);
                } else if (c == '\\') {
                    state = State::Escape;
                    escapeReturn = State::Plain;
                    ++i;
                } else if (c == '"') {
                    state = State::Quoted;
                    ++i;
                } else if (IsBlank(c)) {
                    // A refused argument stays open; each later blank offers it again.
                    if (collector.AddArgument(text.substr(argumentStart, i - argumentStart)))
                        state = State::Between;
                    ++i;
                } else {
                    ++i;
                }
                break;
            case State::Quoted:
                if (IsLead(c)) {
                    i += CharLength(text, i);
                } else if (c == '\\') {
                    state = State::Escape;
                    escapeReturn = State::Quoted;
                    ++i;
                } else {
                    if (c == '"') state = State::Plain;
                    ++i;
                }
                break;
            case State::Escape:
                // The one byte after the backslash belongs to the argument, whatever it is.
                ++i;
                state = escapeReturn;
                break;
        }
    }
    if (state == State::Quoted || state == State::Escape) return -1;
    if (state == State::Plain && !collector.AddArgument(text.substr(argumentStart))) return -2;
    if (!collector.Finish()) return -3;
    return 0;
}

const CommandLineOption* FindOption(const OptionList& list, std::string_view name) {
    if (name.empty()) return nullptr;
    for (const CommandLineOption& option : list) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

namespace {

// True when the splitter reads the candidate text back as exactly this one argument.
bool ReadsBackAs(std::string_view candidate, std::string_view argument) {
    OptionList list;
    if (IsOptionName(argument)) {
        return SplitCommandLine(candidate, list) == 0 && list.size() == 1 &&
               list[0].name == argument && list[0].value.empty();
    }
    std::string text = "-x ";
    text += candidate;
    return SplitCommandLine(text, list) == 0 && list.size() == 1 && list[0].value == argument;
}

// The nearest text for an argument that cannot be written exactly: it still splits at the same
// places, with a backslash before each quote and backslash (and blank, outside quotes); those
// backslashes stay in the argument's text.
std::string EscapeArgument(std::string_view argument) {
    bool quoted = !IsOptionName(argument);
    std::string out = quoted ? "\"" : "";
    for (std::size_t i = 0; i < argument.size();) {
        std::size_t length = CharLength(argument, i);
        char c = argument[i];
        if (length == 1 && (c == '"' || c == '\\' || (!quoted && IsBlank(c)))) out += '\\';
        out.append(argument.substr(i, length));
        i += length;
    }
    if (quoted) out += '"';
    return out;
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        std::string argument = Utf8ToCp932(argv[i] ? argv[i] : "");
        std::string quoted = "\"" + argument + "\"";
        std::string written;
        if (!argument.empty() && ReadsBackAs(argument, argument))
            written = argument;
        else if (!IsOptionName(argument) && ReadsBackAs(quoted, argument))
            written = quoted;
        else
            written = EscapeArgument(argument);
        if (!text.empty()) text += ' ';
        text += written;
    }
    return text;
}

OptionList CollectArguments(int argc, const char* const* argv) {
    OptionList list;
    ArgumentCollector collector(list);
    for (int i = 1; i < argc; ++i) {
        if (!collector.AddArgument(argv[i] ? argv[i] : "")) break;
    }
    collector.Finish();
    return list;
}

StartOptions ReadStartOptions(int argc, const char* const* argv) {
    const OptionList options = CollectArguments(argc, argv);
    StartOptions start;
    if (const CommandLineOption* p = FindOption(options, "-p")) start.settingsFile = p->value;
    if (const CommandLineOption* home = FindOption(options, "-home")) start.homePage = home->value;
    if (const CommandLineOption* rules = FindOption(options, "-rules"))
        start.rulesFile = rules->value;
    start.xdg = FindOption(options, "-xdg") != nullptr;
    return start;
}
