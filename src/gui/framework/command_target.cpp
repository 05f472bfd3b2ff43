#include "gui/framework/command_target.h"

bool CommandTarget::OnCommand(int id) {
    auto it = handlers_.find(id);
    if (it == handlers_.end()) return false;
    // Copy: the handler may remove this target's handlers (or the target itself).
    std::function<void()> handler = it->second;
    handler();
    return true;
}

bool CommandTarget::OnUpdateCommand(int id, CmdUI& ui) {
    auto update = updates_.find(id);
    if (update != updates_.end()) {
        update->second(ui);
        return true;
    }
    if (handlers_.count(id)) {
        ui.enabled = true;
        return true;
    }
    return false;
}

void CommandTarget::MapCommand(int id, std::function<void()> handler) {
    handlers_[id] = std::move(handler);
}

void CommandTarget::MapUpdate(int id, std::function<void(CmdUI&)> update) {
    updates_[id] = std::move(update);
}

bool RouteCommand(const std::vector<CommandTarget*>& chain, int id) {
    for (CommandTarget* target : chain) {
        if (target && target->OnCommand(id)) return true;
    }
    return false;
}

CmdUI RouteUpdate(const std::vector<CommandTarget*>& chain, int id) {
    CmdUI ui;
    ui.id = id;
    for (CommandTarget* target : chain) {
        if (target && target->OnUpdateCommand(id, ui)) return ui;
    }
    ui.enabled = false;
    return ui;
}
