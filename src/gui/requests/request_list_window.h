#pragma once
// The request list of a trace window as the main window's commands see it: opened below the
// window's trace (made and bound to the window's browser at its first opening), shown and hidden,
// and its requests copied and sent again. Resending goes through the break dialog, as at a break
// before sending: a document is sent as the window sends an edited request (a navigation of its
// frame a second later); a subresource from the page itself (a fetch with the same method,
// headers and body). UI thread only.

class MdiChild;
class RequestListPane;
class TraceDocument;
struct HarEntry;

// The trace document of a window, or nullptr for another window.
TraceDocument* TraceDocumentOf(MdiChild* window);
// The window's list while it is shown; nullptr when it is hidden or not made.
RequestListPane* ShownRequestList(MdiChild* window);
// Shows the list of a trace window (made at the first call) or hides it; false for a window
// that cannot have one (no trace document, or one opened from a saved log).
bool ToggleRequestList(MdiChild& window);
// Whether the window can show a list (a trace window whose browser runs, or has one already).
bool CanShowRequestList(MdiChild* window);
// Edits the request in the break dialog and sends the result from the window's browser.
void ResendRequest(TraceDocument& document, const HarEntry& entry);
