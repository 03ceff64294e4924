// The generic node kinds of compiled expressions: the nodes whose types are
// known only when they run (operators over untyped operands, lists, IIF,
// variables, aliased fields, block parameters, subscripts, array literals,
// assignments, function calls and code blocks). The typed node kinds, which
// evaluate without building Values, are in nodes.h; both keep the node
// contract of exprimpl.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/expr/nodes.h"
#include "platform/files/onexit.h"

namespace dovrel::ex {

struct GenericBin : Node {
    Op op;
    NodeP l, r;
    GenericBin(Op o, NodeP a, NodeP b) : op(o), l(std::move(a)), r(std::move(b)) {}
    Value eval() override {
        Value a = l->eval();
        Value b = r->eval();
        return binaryOp(op, a, b);
    }
};

struct GenericNot : Node {
    NodeP c;
    explicit GenericNot(NodeP x) : c(std::move(x)) { st = VType::Logic; }
    bool logic() override {
        if (c->st == VType::Logic) return !c->logic();
        Value v = c->eval();
        if (!v.isLogic()) {
            Value s = raiseBase(EG_ARG, "Argument error", ".NOT.");
            return s.n == 0;
        }
        return !v.l;
    }
    Value eval() override { return Value::logic(logic()); }
};

struct GenericNeg : Node {
    NodeP c;
    explicit GenericNeg(NodeP x) : c(std::move(x)) {}
    Value eval() override {
        Value v = c->eval();
        if (!v.isNum()) return raiseBase(EG_ARG, "Argument error", "-");
        v.n = -v.n;
        return v;
    }
};

// .AND./.OR. over values of unknown type: short-circuit, logical operands only.
struct GenericAndOr : Node {
    bool isAnd;
    NodeP l, r;
    GenericAndOr(bool a, NodeP x, NodeP y) : isAnd(a), l(std::move(x)), r(std::move(y)) { st = VType::Logic; }
    bool side(Node& n) {
        if (n.st == VType::Logic) return n.logic();
        Value v = n.eval();
        if (!v.isLogic()) return raiseBase(EG_ARG, "Argument error", isAnd ? ".AND." : ".OR.").n != 0;
        return v.l;
    }
    bool logic() override {
        bool a = side(*l);
        if (isAnd ? !a : a) return a;
        return side(*r);
    }
    Value eval() override { return Value::logic(logic()); }
};

struct ListNode : Node {
    std::vector<NodeP> items;  // at least one
    void fin() {
        st = items.back()->st;
        for (auto& i : items) {
            reenters |= i->reenters;
            typeUnsafe |= i->typeUnsafe;
        }
    }
    void prefix() {
        for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval();
    }
    Value eval() override {
        prefix();
        return items.back()->eval();
    }
    // clang-format off
    double num() override { prefix(); return items.back()->num(); }
    int decs() override { return items.back()->decs(); }
    bool logic() override { prefix(); return items.back()->logic(); }
    int32_t date() override { prefix(); return items.back()->date(); }
    std::string_view str() override { prefix(); return items.back()->str(); }
    // clang-format on
};

struct IifNode : Node {
    NodeP c, a, b;
    bool test() {
        if (c->st == VType::Logic) return c->logic();
        Value v = c->eval();
        if (!v.isLogic()) return raiseBase(EG_ARG, "Argument error", "IIF").n != 0;
        return v.l;
    }
    bool picked = true;  // the branch the last evaluation took
    bool cond() {
        picked = test();
        return picked;
    }
    Value eval() override { return cond() ? a->eval() : b->eval(); }
    double num() override { return cond() ? a->num() : b->num(); }
    int decs() override { return picked ? a->decs() : b->decs(); }
    bool logic() override { return cond() ? a->logic() : b->logic(); }
    int32_t date() override { return cond() ? a->date() : b->date(); }
    std::string_view str() override { return cond() ? a->str() : b->str(); }
};

// A variable: the newest private or a public of that name.
struct MemvarNode : Node {
    std::string name;
    bool forced = false;  // M->NAME: never a field
    Value eval() override {
        if (Value* v = findMemvar(name)) return *v;
        // A table opened since compiling may now have this field.
        if (!forced && currentArea().fieldPos(name) > 0) throw Rebind{};
        return raiseBase(EG_NOVAR, "Variable does not exist", name);
    }
};

// A field named through an alias (or FIELD-> when the selected table had
// no such field when compiled), looked up when evaluated.
struct AliasFieldNode : Node {
    std::string alias;  // "" = the selected area
    std::string name;
    WorkArea* area() {
        if (alias.empty()) return &currentArea();
        WorkArea* a = areaByAlias(alias);
        if (!a) raiseBase(EG_NOALIAS, "Alias does not exist", alias, false);
        return a;
    }
    Value eval() override {
        WorkArea* a = area();
        int pos = a->fieldPos(name);
        if (pos <= 0)
            return raiseBase(EG_NOVAR, "Variable does not exist", alias.empty() ? name : alias + "->" + name);
        return a->fieldGet(pos);
    }
};

struct ParamNode : Node {
    int level = 0;  // 0 = the innermost block
    int index = 0;
    Value* slot() {
        auto& f = frames();
        size_t lv = static_cast<size_t>(level);
        if (lv >= f.size()) return nullptr;
        auto& fr = f[f.size() - 1 - lv];
        if (!fr || static_cast<size_t>(index) >= fr->size()) return nullptr;
        return &(*fr)[static_cast<size_t>(index)];
    }
    Value eval() override {
        Value* v = slot();
        return v ? *v : Value();
    }
};

struct IndexNode : Node {
    NodeP arr, idx;
    Value* element(Value& holder) {
        holder = arr->eval();
        Value i = idx->eval();
        if (!holder.isArray() || !holder.arr || !i.isNum()) {
            raiseBase(EG_ARG, "Argument error", "array access", false);
            return nullptr;
        }
        double k = std::trunc(i.n);
        if (k < 1 || k > static_cast<double>(holder.arr->size())) {
            raiseBase(EG_BOUND, "Bound error", "array access", false);
            return nullptr;
        }
        return &(*holder.arr)[static_cast<size_t>(k) - 1];
    }
    Value eval() override {
        Value h;
        Value* e = element(h);
        return e ? *e : Value();
    }
};

struct ArrayNode : Node {
    std::vector<NodeP> items;
    Value eval() override {
        ValueArray a;
        a.reserve(items.size());
        for (auto& i : items) a.push_back(i->eval());
        return Value::array(std::move(a));
    }
};

// Assignment: to a variable, a field, a block parameter or an element.
struct AssignNode : Node {
    enum Kind { Memvar, Field, Param, Element } kind;
    std::string alias, name;   // Field: alias "" = selected area
    int level = 0, index = 0;  // Param
    NodeP arr, idx;            // Element
    NodeP rhs;
    Value eval() override {
        if (probing()) throw ProbeFailure{0};
        switch (kind) {
            case Memvar: {
                Value v = rhs->eval();
                memvarPut(name, v);
                return v;
            }
            case Field: {
                Value v = rhs->eval();
                WorkArea* a = alias.empty() ? &currentArea() : areaByAlias(alias);
                if (!a) return raiseBase(EG_NOALIAS, "Alias does not exist", alias, false);
                int pos = a->fieldPos(name);
                if (pos <= 0) return raiseBase(EG_NOVAR, "Variable does not exist", name, false);
                a->fieldPut(pos, v);
                return v;
            }
            case Param: {
                Value v = rhs->eval();
                ParamNode p;
                p.level = level;
                p.index = index;
                if (Value* s = p.slot()) *s = v;
                return v;
            }
            case Element: {
                Value holder = arr->eval();
                Value i = idx->eval();
                Value v = rhs->eval();
                if (!holder.isArray() || !holder.arr || !i.isNum())
                    return raiseBase(EG_ARG, "Argument error", "array assign", false);
                double k = std::trunc(i.n);
                if (k < 1 || k > static_cast<double>(holder.arr->size()))
                    return raiseBase(EG_BOUND, "Bound error", "array assign", false);
                (*holder.arr)[static_cast<size_t>(k) - 1] = v;
                return v;
            }
        }
        return Value();
    }
};

// A call of a registered function, found when compiled or when first run.
struct CallNode : Node {
    std::string name;
    const FunctionEntry* entry = nullptr;
    std::vector<NodeP> args;
    std::vector<Value> argv;
    bool busy = false;
    Value eval() override {
        if (!entry) {
            entry = findEntry(name);
            if (!entry) return raiseBase(EG_NOFUNC, "Undefined function", name, false);
        }
        if (probing() && (!entry->def.safeForType || entry->reenters)) throw ProbeFailure{0};
        int n = static_cast<int>(args.size());
        if (n < entry->def.minArgs || n > entry->def.maxArgs) return argError(entry->def.name);
        if (busy) {
            std::vector<Value> local;
            local.reserve(args.size());
            for (auto& a : args) local.push_back(a->eval());
            return entry->def.fn(local);
        }
        busy = true;
        // The arguments are let go after the call: a block passed in must
        // not stay alive inside its own tree.
        auto done = onExit([this] {
            busy = false;
            for (Value& x : argv)
                if (!x.isNum() && !x.isLogic() && !x.isDate()) x = Value();
        });
        argv.resize(args.size());
        for (size_t i = 0; i < args.size(); ++i) argv[i] = args[i]->eval();
        return entry->def.fn(argv);
    }
};

// A code block made from a block literal: its body is a unit of its own.
class ExprBlock : public CodeBlock {
public:
    ExprBlock(std::shared_ptr<Unit> body, size_t params, std::vector<Frame> captured, std::string text)
        : body_(std::move(body)), params_(params), captured_(std::move(captured)), text_(std::move(text)) {}
    Value eval(std::span<const Value> args) override {
        auto& f = frames();
        size_t base = f.size();
        bool push = params_ > 0 || !captured_.empty();
        if (push) {
            for (auto& c : captured_) f.push_back(c);
            auto own = std::make_shared<std::vector<Value>>(params_);
            for (size_t i = 0; i < params_ && i < args.size(); ++i) (*own)[i] = args[i];
            f.push_back(std::move(own));
        }
        auto pop = onExit([&f, base] {
            if (f.size() > base) f.resize(base);
        });
        return body_->run();
    }
    std::string text() const override { return text_; }

private:
    std::shared_ptr<Unit> body_;
    size_t params_;
    std::vector<Frame> captured_;
    std::string text_;
};

struct BlockNode : Node {
    std::shared_ptr<Unit> body;
    size_t params = 0;
    std::string text;
    bool nested = false;  // inside another block: captures its frames
    BlockNode() { st = VType::Block; }
    Value eval() override {
        // A block made inside another keeps a copy of the outer parameters as
        // they are now, so it can outlive them; a copy (not a share) means no
        // block can end up holding itself through a frame.
        std::vector<Frame> cap;
        if (nested) {
            cap.reserve(frames().size());
            for (const Frame& f : frames()) cap.push_back(f ? std::make_shared<std::vector<Value>>(*f) : nullptr);
        }
        return Value::blockOf(std::make_shared<ExprBlock>(body, params, std::move(cap), text));
    }
};

}  // namespace dovrel::ex
