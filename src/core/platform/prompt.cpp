/*
 * Routes message boxes through a replaceable Prompt and keeps OK-only messages from stacking up or
 * repeating. A request with other buttons shows at once, even over another box, because its caller
 * needs the answer. An OK-only request is dropped when its key is already held, queued while a box
 * is up, and otherwise shown, after which the same call works through the queue.
 */
#include "core/platform/prompt.h"

#include <cstdio>
#include <deque>
#include <set>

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

struct WaitingMessage {
    std::string key;
    PromptRequest request;
};

// What ShowPrompt keeps between calls: the boxes showing now, the messages that wait for them
// and the keys of both (cause, caption and text), and whether the program is ending.
struct PromptState {
    int showing = 0;
    std::deque<WaitingMessage> waiting;
    std::set<std::string> keys;
    bool ended = false;
};

PromptState& State() {
    static PromptState state;
    return state;
}

std::string KeyOf(std::string_view cause, const PromptRequest& request) {
    // The zero bytes keep the parts apart: cause "ab" with caption "c" differs from "a" with "bc".
    // The icon is not in the key.
    std::string key(cause);
    key += '\0';
    key += request.caption;
    key += '\0';
    key += request.text;
    return key;
}

PromptAnswer ShowNow(const PromptRequest& request) {
    PromptState& state = State();
    // A count, not a flag: a question raised inside Show takes it from 1 to 2 and back.
    ++state.showing;
    const PromptAnswer answer = CurrentPrompt().Show(request);
    --state.showing;
    return answer;
}

}  // namespace

Prompt& CurrentPrompt() { return g_prompt ? *g_prompt : g_stderrPrompt; }

// Null brings back the stderr prompt; the caller keeps ownership.
Prompt* SetPrompt(Prompt* prompt) {
    Prompt* previous = g_prompt;
    g_prompt = prompt;
    return previous;
}

PromptAnswer ShowPrompt(const PromptRequest& request, std::string_view cause) {
    PromptState& state = State();
    if (state.ended) return request.defaultAnswer;
    if (request.buttons != PromptButtons::Ok) return ShowNow(request);

    std::string key = KeyOf(cause, request);
    if (state.keys.count(key)) return PromptAnswer::Ok;
    state.keys.insert(key);
    if (state.showing > 0) {
        state.waiting.push_back({std::move(key), request});
        return PromptAnswer::Ok;
    }
    const PromptAnswer answer = ShowNow(request);
    state.keys.erase(key);
    // The messages that came while it showed, one after the other (more may come meanwhile).
    while (state.showing == 0 && !state.waiting.empty() && !state.ended) {
        // Taken off the queue before showing, as Show may re-enter and change the queue. The key
        // stays until the box closes, so repeats are still dropped.
        WaitingMessage next = std::move(state.waiting.front());
        state.waiting.pop_front();
        ShowNow(next.request);
        state.keys.erase(next.key);
    }
    return answer;
}

void ShowMessageFor(std::string_view cause, std::string_view textCp932, PromptIcon icon) {
    PromptRequest request;
    request.text = std::string(textCp932);
    request.caption = std::string(kProgramTitle);
    request.icon = icon;
    ShowPrompt(request, cause);
}

void ShowMessage(std::string_view textCp932, PromptIcon icon) {
    ShowMessageFor({}, textCp932, icon);
}

void EndPrompts() {
    PromptState& state = State();
    state.ended = true;
    // The key of a box still showing is left for its own ShowPrompt call to erase.
    for (const WaitingMessage& message : state.waiting) state.keys.erase(message.key);
    state.waiting.clear();
}

void ResumePrompts() { State().ended = false; }

bool PromptsEnded() { return State().ended; }

int PromptsShowing() { return State().showing; }
