#pragma once
// A prompt that records every message and answers from a queue (or with the default answer).

#include <deque>
#include <functional>
#include <vector>

#include "core/platform/prompt.h"

class FakePrompt final : public Prompt {
public:
    FakePrompt() { previous_ = SetPrompt(this); }
    ~FakePrompt() override { SetPrompt(previous_); }
    FakePrompt(const FakePrompt&) = delete;
    FakePrompt& operator=(const FakePrompt&) = delete;

    PromptAnswer Show(const PromptRequest& request) override;

    void QueueAnswer(PromptAnswer answer) { answers_.push_back(answer); }
    const std::vector<PromptRequest>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }
    // Runs inside every Show, after the request is recorded: what a box's own loop would deliver.
    std::function<void(const PromptRequest&)> whileShowing;

private:
    Prompt* previous_ = nullptr;
    std::deque<PromptAnswer> answers_;
    std::vector<PromptRequest> shown_;
};
