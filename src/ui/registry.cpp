// The command registry behind EVENTPROCE.
#include "ui/registry.h"

#include <map>

namespace dovrel {

namespace {

// Built on first use, so a registration made during static initialisation also finds a ready map.
// Its key order gives registeredCommands its order.
std::map<int, Command>& records() {
    static std::map<int, Command> map;
    return map;
}

CommandHandler& openWindowHandler() {
    static CommandHandler h;
    return h;
}

}  // namespace

void registerCommand(Command command) {
    if (command.handler)
        records()[command.id] = std::move(command);
    else
        records().erase(command.id);
}

// The pointer leads into the map: it stays valid when other records come or go, but not once this
// one is erased or clearCommands runs.
const Command* findCommand(int id) {
    auto it = records().find(id);
    return it == records().end() ? nullptr : &it->second;
}

std::vector<Command> registeredCommands() {
    std::vector<Command> all;
    all.reserve(records().size());
    for (const auto& [id, record] : records()) all.push_back(record);
    return all;
}

bool runCommand(int id) {
    const Command* c = findCommand(id);
    if (!c) return false;
    // A copy: the handler may re-register its command while it runs.
    CommandHandler h = c->handler;
    // The handler may remove its own record, so c must not be used after this call.
    h();
    return true;
}

void clearCommands() {
    records().clear();
    openWindowHandler() = nullptr;
}

bool anyCommandRegistered() { return !records().empty() || static_cast<bool>(openWindowHandler()); }

void registerOpenWindow(CommandHandler handler) { openWindowHandler() = std::move(handler); }

void runOpenWindow() {
    // Copied so that the handler can replace itself while it runs.
    CommandHandler h = openWindowHandler();
    if (h) h();
}

}  // namespace dovrel
