// Private and public variables, the block parameter frames, the TYPE probe
// flag and the BASE error helper.
//
// Privates form one stack; each PrivateScope remembers the stack height at
// its creation and pops back to it when it ends, so scopes must end in the
// reverse order of their creation (as routines do). A name's newest private
// hides older privates and any public of that name. Every variable lives in
// its own heap cell, so references stay valid until it is released.
#include <cctype>
#include <memory>
#include <unordered_map>

#include "platform/expr/exprimpl.h"

namespace dovrel {
namespace {

struct Var {
    std::string name;
    Value value;
};

struct Memvars {
    std::vector<std::unique_ptr<Var>> privates;
    std::unordered_map<std::string, std::vector<Var*>> visible;  // newest last
    std::unordered_map<std::string, std::unique_ptr<Var>> publics;
    int scopes = 0;
};

Memvars& mv() {
    static Memvars m;
    return m;
}

Var* newestPrivate(const std::string& n) {
    auto it = mv().visible.find(n);
    if (it == mv().visible.end() || it->second.empty()) return nullptr;
    return it->second.back();
}

Value& pushPrivate(const std::string& n, Value v) {
    Memvars& m = mv();
    m.privates.push_back(std::make_unique<Var>(Var{n, std::move(v)}));
    Var* p = m.privates.back().get();
    m.visible[n].push_back(p);
    return p->value;
}

}  // namespace

namespace ex {

std::string normName(std::string_view name) {
    std::string s;
    size_t n = name.size() < 10 ? name.size() : 10;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return s;
}

std::vector<Frame>& frames() {
    static std::vector<Frame> f;
    return f;
}

bool& probing() {
    static bool p = false;
    return p;
}

bool& quiet() {
    static bool q = false;
    return q;
}

Value raiseBase(int gencode, const std::string& description, const std::string& operation, bool canSubst,
                bool canDefault, const Value& dflt) {
    if (probing()) throw ProbeFailure{gencode};
    ErrorObject e = baseError(gencode, description).operation(operation).canDefault(canDefault).canSubst(canSubst);
    if (quiet()) throw Break{e};
    ErrorAnswer a = raiseError(e);
    if (a.kind == ErrorAnswer::Value && canSubst) return Value::num(a.value);
    if (a.kind == ErrorAnswer::Default && canDefault) return dflt;
    throw Break{e};
}

}  // namespace ex

PrivateScope::PrivateScope() : mark_(mv().privates.size()) { ++mv().scopes; }

PrivateScope::~PrivateScope() {
    Memvars& m = mv();
    while (m.privates.size() > mark_) {
        Var* p = m.privates.back().get();
        auto it = m.visible.find(p->name);
        if (it != m.visible.end()) {
            auto& stack = it->second;
            for (size_t i = stack.size(); i-- > 0;) {
                if (stack[i] == p) {
                    stack.erase(stack.begin() + static_cast<long>(i));
                    break;
                }
            }
            if (stack.empty()) m.visible.erase(it);
        }
        m.privates.pop_back();
    }
    --m.scopes;
}

Value& PrivateScope::declare(std::string_view name, Value v) {
    std::string n = ex::normName(name);
    Memvars& m = mv();
    // Declared again in the same scope: the same variable.
    for (size_t i = m.privates.size(); i-- > mark_;) {
        if (m.privates[i]->name == n) {
            m.privates[i]->value = std::move(v);
            return m.privates[i]->value;
        }
    }
    return pushPrivate(n, std::move(v));
}

Value& declarePublic(std::string_view name, std::optional<Value> v) {
    std::string n = ex::normName(name);
    auto& slot = mv().publics[n];
    if (!slot)
        slot = std::make_unique<Var>(Var{n, v ? *v : Value::logic(false)});
    else if (v)
        slot->value = *v;
    return slot->value;
}

bool releasePublic(std::string_view name) { return mv().publics.erase(ex::normName(name)) > 0; }

Value* findMemvar(std::string_view name) {
    std::string n = ex::normName(name);
    if (Var* p = newestPrivate(n)) return &p->value;
    auto it = mv().publics.find(n);
    return it == mv().publics.end() ? nullptr : &it->second->value;
}

bool memvarExists(std::string_view name) { return findMemvar(name) != nullptr; }

Value memvarGet(std::string_view name) {
    if (Value* v = findMemvar(name)) return *v;
    return ex::raiseBase(EG_NOVAR, "Variable does not exist", ex::normName(name));
}

Value& memvarPut(std::string_view name, Value v) {
    if (Value* p = findMemvar(name)) {
        *p = std::move(v);
        return *p;
    }
    if (mv().scopes > 0) return pushPrivate(ex::normName(name), std::move(v));
    return declarePublic(name, std::move(v));
}

}  // namespace dovrel
