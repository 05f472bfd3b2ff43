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

// Shows a message or asks a question through the current prompt; the program's code calls this,
// not the prompt itself. Boxes do not pile up: a message (an OK button alone) that comes while
// another box shows, raised by a browser event that the box's own loop delivered, say, waits
// until that box is closed and shows then; a message of the same cause and text that is showing
// or waiting already is not added again (it answers Ok at once). A question is shown at once,
// since its caller needs the answer. Once the program is ending (EndPrompts), nothing is shown:
// messages are dropped and questions get their default answer.
PromptAnswer ShowPrompt(const PromptRequest& request, std::string_view cause = {});
// A message with the caption "Quorvix" and an OK button.
void ShowMessage(std::string_view textCp932, PromptIcon icon = PromptIcon::None);
// The same for one cause (a file's path, say), so that one cause's message is not shown twice at
// once while another cause's same text still is.
void ShowMessageFor(std::string_view cause, std::string_view textCp932,
                    PromptIcon icon = PromptIcon::None);

// The program is ending: waiting messages are dropped and no box is shown any more. A new
// application object calls ResumePrompts.
void EndPrompts();
void ResumePrompts();
bool PromptsEnded();
// Boxes showing at the moment (nested questions counted), for the tests.
int PromptsShowing();
