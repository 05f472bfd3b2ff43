#pragma once
// The prompt port: every message box of the program goes through here, so that the core shows its
// messages without Qt and tests read and answer each one. Texts are CP932 bytes. UI thread only.

#include <string>
#include <string_view>

enum class PromptButtons { Ok, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Question, Warning, Error };
enum class PromptAnswer { Ok, Yes, No, Cancel };

struct PromptRequest {
    std::string text;     // CP932
    std::string caption;  // CP932; "Quorvix" for the program's own messages
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows the message modally and returns the user's answer.
    virtual PromptAnswer Show(const PromptRequest& request) = 0;
};

// The process-wide prompt. Until one is installed, messages go to standard error and are answered
// with their default answer.
Prompt& CurrentPrompt();
// Installs a prompt (not owned; nullptr restores the default). Returns the previous one.
Prompt* SetPrompt(Prompt* prompt);

// The program's title, the caption of its message boxes.
inline constexpr std::string_view kProgramTitle = "Quorvix";

// A message with the caption "Quorvix" and an OK button.
void ShowMessage(std::string_view textCp932, PromptIcon icon = PromptIcon::None);
