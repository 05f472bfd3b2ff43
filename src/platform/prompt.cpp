#include "platform/prompt.h"

#include <cstdio>

namespace {

class StderrPrompt final : public Prompt {
public:
    PromptAnswer Show(const PromptRequest& request) override {
        std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
};

StderrPrompt g_stderrPrompt;
Prompt* g_prompt = nullptr;

}  // namespace

Prompt& CurrentPrompt() { return g_prompt ? *g_prompt : g_stderrPrompt; }

Prompt* SetPrompt(Prompt* prompt) {
    Prompt* previous = g_prompt;
    g_prompt = prompt;
    return previous;
}

void ShowMessage(std::string_view textCp932, PromptIcon icon) {
    PromptRequest request;
    request.text = std::string(textCp932);
    request.caption = std::string(kProgramTitle);
    request.icon = icon;
    CurrentPrompt().Show(request);
}
