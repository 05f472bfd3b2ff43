#pragma once
// The prompt port on Qt message boxes: caption, text, buttons, icon and default button, run
// through RunModal so that tests answer them. Installed at start-up. UI thread only.

#include "core/platform/prompt.h"

class QtPrompt final : public Prompt {
public:
    PromptAnswer Show(const PromptRequest& request) override;
};
