/*
 * Records each request, then runs the hook before reading the queue, so the hook can still supply
 * the answer.
 */
#include "fakes/fake_prompt.h"

PromptAnswer FakePrompt::Show(const PromptRequest& request) {
    shown_.push_back(request);
    if (whileShowing) whileShowing(request);
    if (answers_.empty()) return request.defaultAnswer;
    PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}
