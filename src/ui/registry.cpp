// The command registry behind EVENTPROCE.
#include "ui/registry.h"

#include <map>

namespace dovrel {

namespace {

std::map<int, CommandHandler>& handlers() {
    // Built on the first call, so a registration made during static initialisation in another
    // source file still finds a live map.
    static std::map<int, CommandHandler> map;
    return map;
}

CommandHandler& openWindowHandler() {
    static CommandHandler h;
    return h;
}

}  // namespace

// A second registration for the same id replaces the first. Empty handlers are never stored, so an
// id present in the map can be run.
void registerCommand(int id, CommandHandler handler) {
    if (handler)
        handlers()[id] = std::move(handler);
    else
        handlers().erase(id);
}

CommandHandler commandHandler(int id) {
    auto it = handlers().find(id);
    return it == handlers().end() ? CommandHandler() : it->second;
}

bool hasCommand(int id) { return handlers().count(id) != 0; }

bool runCommand(int id) {
    // A copy: the handler may re-register itself while it runs.
    CommandHandler h = commandHandler(id);
    if (!h) return false;
    h();
    return true;
}

void clearCommands() {
    handlers().clear();
    // Kept outside the map, so it needs its own reset; otherwise anyCommandRegistered would stay
    // true.
    openWindowHandler() = nullptr;
}

bool anyCommandRegistered() { return !handlers().empty() || static_cast<bool>(openWindowHandler()); }

void registerOpenWindow(CommandHandler handler) { openWindowHandler() = std::move(handler); }

void runOpenWindow() {
    // Calling a copy lets the handler replace or clear the registration while it runs.
    CommandHandler h = openWindowHandler();
    if (h) h();
}

}  // namespace dovrel
