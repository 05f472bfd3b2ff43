#include <gtest/gtest.h>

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
    EXPECT_EQ(CurrentPrompt().Show(question), PromptAnswer::Yes);
    EXPECT_EQ(CurrentPrompt().Show(question), PromptAnswer::No);
}
