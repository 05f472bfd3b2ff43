#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_prompt.h"

TEST(Prompt, MessagesCarryTheProgramCaptionAndQueuedAnswers) {
    FakePrompt prompt;
    ShowMessage("abc");
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].caption, "Quorvix");
    EXPECT_EQ(prompt.Shown()[0].buttons, PromptButtons::Ok);

    prompt.QueueAnswer(PromptAnswer::Yes);
    PromptRequest question;
    question.buttons = PromptButtons::YesNo;
    question.defaultAnswer = PromptAnswer::No;
    EXPECT_EQ(ShowPrompt(question), PromptAnswer::Yes);
    EXPECT_EQ(ShowPrompt(question), PromptAnswer::No);
}

// What the program raises while a box shows (events that the box's loop delivers): another
// message waits for the box and comes after it, the same message is not shown twice, a question
// is asked at once; once the program is ending nothing is shown.
TEST(Prompt, BoxesDoNotPileUp) {
    struct Raise {
        const char* cause;
        const char* text;
        bool question;
    };
    struct Case {
        const char* name;
        std::vector<Raise> inside;  // raised inside the first box, in this order
        bool endInside;             // the program begins to end inside the first box
        std::vector<std::string> shown;
    } cases[] = {
        {"another message waits", {{"b.txt", "B", false}}, false, {"A", "B"}},
        {"the same message is dropped",
         {{"a.txt", "A", false}, {"a.txt", "A", false}},
         false,
         {"A"}},
        {"the same text for another cause", {{"b.txt", "A", false}}, false, {"A", "A"}},
        {"waiting ones in order, once each",
         {{"b.txt", "B", false}, {"c.txt", "C", false}, {"b.txt", "B", false}},
         false,
         {"A", "B", "C"}},
        {"a question nests", {{"", "Q", true}, {"b.txt", "B", false}}, false, {"A", "Q", "B"}},
        {"the end drops what waits", {{"b.txt", "B", false}}, true, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrompt prompt;
        ResumePrompts();
        bool first = true;
        prompt.whileShowing = [&](const PromptRequest&) {
            if (!std::exchange(first, false)) return;
            EXPECT_EQ(PromptsShowing(), 1);
            for (const Raise& r : c.inside) {
                PromptRequest request;
                request.text = r.text;
                request.caption = "Quorvix";
                if (r.question) request.buttons = PromptButtons::YesNo;
                request.defaultAnswer = r.question ? PromptAnswer::No : PromptAnswer::Ok;
                ShowPrompt(request, r.cause);
            }
            if (c.endInside) EndPrompts();
        };
        ShowMessageFor("a.txt", "A");
        std::vector<std::string> shown;
        for (const PromptRequest& r : prompt.Shown()) shown.push_back(r.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(PromptsShowing(), 0);
        // After the end nothing more is shown; questions get their default answer.
        if (c.endInside) {
            ShowMessage("late");
            PromptRequest question;
            question.buttons = PromptButtons::YesNo;
            question.defaultAnswer = PromptAnswer::No;
            EXPECT_EQ(ShowPrompt(question), PromptAnswer::No);
            EXPECT_EQ(prompt.Shown().size(), 1u);
        }
    }
    ResumePrompts();
}
