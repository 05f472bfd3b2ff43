#pragma once
// Commands by number (menu items, tool-bar buttons, accelerators). A target keeps a handler and an
// update handler per command id; the main frame routes each command along a chain of targets (the
// active view, its document, the child frame, the main frame, the application) and gives it to the
// first one that has a handler. A command that no target handles is shown disabled. UI thread only.

#include <functional>
#include <map>
#include <vector>

// The state an update handler gives one command: enabled, and whether it carries a check mark.
struct CmdUI {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checked = on; }
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Runs the handler of id; false when this target has none.
    virtual bool OnCommand(int id);
    // When this target has a handler or an update handler of id, fills ui (a handler without an
    // update handler means enabled) and returns true.
    virtual bool OnUpdateCommand(int id, CmdUI& ui);

protected:
    void MapCommand(int id, std::function<void()> handler);
    void MapUpdate(int id, std::function<void(CmdUI&)> update);

private:
    std::map<int, std::function<void()>> handlers_;
    std::map<int, std::function<void(CmdUI&)>> updates_;
};

// The first target of the chain with a handler runs the command; false when none has one.
bool RouteCommand(const std::vector<CommandTarget*>& chain, int id);
// The state of the command by the first target of the chain that knows it; disabled otherwise.
CmdUI RouteUpdate(const std::vector<CommandTarget*>& chain, int id);
