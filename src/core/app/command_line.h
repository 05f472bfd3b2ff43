#pragma once
// The program's command line: the splitter of one command-line text into options (Shift-JIS
// aware, double quotes and backslash escapes) and the lookup of an option. On POSIX the program
// gets argv, already split by the shell: start-up reads it with CollectArguments
// (ReadStartOptions) and uses neither the splitter nor JoinArguments, which turns argv back into
// one text that the splitter reads as the same arguments. Texts are CP932, except in
// CollectArguments and StartOptions. UI thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CommandLineOption {
    std::string name;   // with its leading '-' or '+'
    std::string value;  // possibly empty
};

// The options in command-line order.
using OptionList = std::vector<CommandLineOption>;

// Takes split arguments one by one: an argument beginning with '-' or '+' is an option name and
// waits for its value; any other argument is the value of the waiting option (a pair of double
// quotes around it removed). Collects into the list given at construction.
class ArgumentCollector {
public:
    explicit ArgumentCollector(OptionList& list) : list_(list) {}
    // false for a value that no option waits for (nothing is added).
    bool AddArgument(std::string_view argument);
    // Adds a waiting option with an empty value. false when the list cannot take it.
    bool Finish();
    bool HasWaitingOption() const { return waiting_; }

private:
    OptionList& list_;
    std::string waitingName_;
    bool waiting_ = false;
};

// Splits the text into the list (emptied first). 0: the whole text was split; -1: it ends inside a
// quoted part or right after a backslash (the open argument and a waiting option are dropped);
// -2: the last argument was refused; -3: the waiting option could not be added. After a refused
// argument nothing further is recognised; the options before it stay in the list.
int SplitCommandLine(std::string_view text, OptionList& list);

// The first option of that name (byte for byte; "-P" and "+p" are not "-p"), or nullptr. An empty
// name finds nothing.
const CommandLineOption* FindOption(const OptionList& list, std::string_view name);

// argv[1..argc-1] (UTF-8, as POSIX gives them) as one CP932 command-line text for
// SplitCommandLine: each argument as it is when the splitter reads it back unchanged, else
// wrapped in double quotes, with backslashes put before the quotes and the final backslash inside
// so that it still splits at the same places.
std::string JoinArguments(int argc, const char* const* argv);

// argv[1..argc-1] as the OS gives them (UTF-8, unconverted), collected into options as the
// splitter collects the arguments of JoinArguments: up to the first value that follows no option.
// For paths, which must be checked before they become CP932.
OptionList CollectArguments(int argc, const char* const* argv);

// What a start of the program takes from its command line: argv as the OS gives it (UTF-8,
// unconverted), read once by CollectArguments, so that "-p" and "-home" follow the same quoting
// and backslash rules (the shell's, and a pair of double quotes around a value removed).
struct StartOptions {
    std::optional<std::string> settingsFile;  // "-p"
    std::optional<std::string> homePage;      // "-home"
    std::optional<std::string> rulesFile;     // "-rules"
    bool xdg = false;                         // "-xdg"
};
StartOptions ReadStartOptions(int argc, const char* const* argv);

// The name of the default settings file (core/app/startup_paths.h says in which folder).
inline constexpr std::string_view kDefaultSettingsFile = "Quorvix.ini";
