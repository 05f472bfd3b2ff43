/*
 * Hands one browser event, held as a variant, to the receiver method that takes its type. Only two
 * kinds bring something back: BeforeNavigate2 can cancel, and NewWindow2 can cancel or give a
 * window. The answer belongs to the caller and is added to, not reset, so one answer passed along
 * several receivers gathers what they say.
 */
#include <type_traits>

#include "core/platform/browser.h"

void DeliverBrowserEvent(BrowserEvents& receiver, const BrowserEvent& event,
                         BrowserEventAnswer& answer) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, BeforeNavigate2Event>) {
                // Set but not cleared here: a later receiver that lets the navigation go on cannot
                // undo an earlier cancel.
                if (receiver.BeforeNavigate2(e).cancel) answer.cancel = true;
            } else if constexpr (std::is_same_v<E, NewWindow2Event>) {
                // Each receiver sees the window given so far.
                NewWindow2Event shown = e;
                shown.givenWindow = answer.window;
                NewWindowAnswer a = receiver.NewWindow2(shown);
                if (a.cancel) answer.cancel = true;
                // A receiver that gives no window leaves the earlier one standing; one that gives
                // a window replaces it.
                if (a.window) answer.window = std::move(a.window);
            } else if constexpr (std::is_same_v<E, NavigateComplete2Event>) {
                receiver.NavigateComplete2(e);
            } else if constexpr (std::is_same_v<E, NavigateErrorEvent>) {
                receiver.NavigateError(e);
            } else if constexpr (std::is_same_v<E, NavigationEndedEvent>) {
                receiver.NavigationEnded(e);
            } else if constexpr (std::is_same_v<E, DocumentCompleteEvent>) {
                receiver.DocumentComplete(e);
            } else if constexpr (std::is_same_v<E, TitleChangeEvent>) {
                receiver.TitleChange(e);
            } else if constexpr (std::is_same_v<E, BrowserQuitEvent>) {
                receiver.BrowserQuit(e);
            } else if constexpr (std::is_same_v<E, RendererGoneEvent>) {
                receiver.RendererGone(e);
            } else if constexpr (std::is_same_v<E, NavigationsLeftOutEvent>) {
                receiver.NavigationsLeftOut(e);
            } else if constexpr (std::is_same_v<E, RuleActedEvent>) {
                receiver.RuleActed(e);
            } else {
                // Stops the build when the variant gains a type that has no branch above.
                static_assert(std::is_same_v<E, RequestHeldEvent>);
                receiver.RequestHeld(e);
            }
        },
        event);
}
