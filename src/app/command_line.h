#pragma once
// The program's command line: the splitter of one command-line text into options (Shift-JIS
// aware, double quotes and backslash escapes), the lookup of an option, and the settings path
// chosen by "-p". On POSIX the program gets argv; JoinArguments turns it back into one text that
// the splitter reads as the same arguments. Texts are CP932. UI thread only.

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

// The default settings file, in the working folder.
inline constexpr std::string_view kDefaultSettingsFile = "Quorvix.ini";

// The settings file of this run: the value of "-p", or "Quorvix.ini" when there is none or it is
// empty, made absolute through the OS port (relative to the working folder).
std::string SettingsPathFromOptions(const OptionList& options);
