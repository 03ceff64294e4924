// The parser: expression tokens to a node tree, bound to the table open in
// the selected area. Precedence, highest first:
//   literals, calls, ALIAS->NAME, ( ), subscripts
//   unary + and -
//   ** ^
//   * / %
//   + -
//   = == != <> # < <= > >= $      (left to right)
//   .NOT. !
//   .AND.
//   .OR.
//   := += -= *= /=                 (right to left)
//   ,                              (a list: all are evaluated, the last is the value)
// Calls with constant arguments to functions that always give the same
// result, and arithmetic on constants, are computed once here.
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "platform/expr/genericnodes.h"
#include "platform/expr/lexer.h"
#include "platform/expr/nodes.h"
#include "platform/files/onexit.h"

namespace dovrel::ex {
namespace {

// Recursive descent over a token vector: each parse method handles one level of the precedence
// table and calls the next tighter one for its operands. Nodes are bound while parsing, so
// bindField looks at the table selected at that moment and the static type st of the children
// decides which node class the parent gets. The flags reenters and typeUnsafe climb from child to
// parent through inherit and end in the Unit. A parser is used for one text and then dropped; a
// syntax error throws out of it with its state half changed.
class Parser {
public:
    // src is kept by reference for error messages and for cutting out block texts, so the string
    // must outlive the parser. compileUnit passes the text already stored in the Unit for this
    // reason.
    Parser(const std::string& src, std::vector<std::vector<std::string>> scopes)
        : src_(src), toks_(lex(src)), scopes_(std::move(scopes)) {
        if (toks_.size() > kMaxTokens) syntax("Expression too complex", src_, 0);
    }

    // Whatever is left after a complete list is an error: in "A B" the list ends after A and B is
    // reported.
    NodeP parseAll() {
        NodeP n = parseList(Tok::End);
        if (peek().kind != Tok::End) fail("Unexpected text");
        return n;
    }

private:
    // Reading past the end gives the last token again, so lookahead needs no bounds check. The
    // token vector must hold at least one token.
    const Token& peek(size_t k = 0) const {
        size_t i = pos_ + k;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    // Never steps past the last token, so a loop that waits for some other token keeps seeing that
    // one and must fail on it. The reference returned stays good after the step, because toks_
    // does not change once the parser is built; parseMul and parsePrimary rely on that.
    const Token& next() {
        const Token& t = peek();
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    bool isOp(const char* op) const { return peek().kind == Tok::Op && peek().text == op; }
    [[noreturn]] void fail(const std::string& msg) const { syntax(msg, src_, peek().pos); }
    void expect(Tok k, const char* what) {
        if (peek().kind != k) fail(std::string("Expected ") + what);
        next();
    }

    // Flags are only added, never cleared. One child that may run other code therefore marks every
    // node above it that inherits, which keeps makeBinary on the generic nodes and fold from
    // evaluating.
    static void inherit(Node& n, const Node& c) {
        n.reenters |= c.reenters;
        n.typeUnsafe |= c.typeUnsafe;
    }

    // Replaces a node whose value cannot change by its value.
    NodeP fold(NodeP n) {
        // These are handed back untouched: a constant has nothing left to compute, and the other
        // two must not be run while merely compiling.
        if (n->constant || n->reenters || n->typeUnsafe) return n;
        bool was = probing();
        probing() = true;
        // The earlier value is put back rather than false, also when eval throws, so a compile
        // that itself happens during probing does not switch it off for its caller.
        auto reset = onExit([was] { probing() = was; });
        try {
            Value v = n->eval();
            // The computed block or array is dropped and the node stays, so it is evaluated anew
            // on each run.
            if (v.isBlock() || v.isArray()) return n;
            return std::make_unique<ConstNode>(std::move(v));
        } catch (...) {
            return n;  // the error shows when it is evaluated
        }
    }

    // A single expression is returned as it is, without a ListNode around it. Parentheses
    // therefore leave no trace in the tree, and (X) := 1 still finds a variable on its left.
    NodeP parseList(Tok closer) {
        NodeP first = parseExpr();
        if (peek().kind != Tok::Comma) return first;
        auto list = std::make_unique<ListNode>();
        list->items.push_back(std::move(first));
        while (peek().kind == Tok::Comma) {
            next();
            list->items.push_back(parseExpr());
        }
        (void)closer;
        list->fin();
        return list;
    }

    NodeP parseExpr() { return parseAssign(); }

    // The left side is parsed as an ordinary expression, and makeAssign decides afterwards whether
    // it can be assigned to. The recursion for the right side makes A := B := 1 read as A := (B :=
    // 1).
    NodeP parseAssign() {
        NodeP lhs = parseOr();
        if (peek().kind != Tok::Assign) return lhs;
        std::string op = next().text;
        NodeP rhs = parseAssign();
        // X -= A + B is rewritten as X := X - (A + B): the right side is already a complete tree
        // here. The target is needed twice, once to read and once to write, hence the second node
        // from readerOf. The operator is always a GenericBin, so its operand types are not fixed
        // at compile time.
        if (op != ":=") {
            Op bop = op == "+=" ? Op::Add : op == "-=" ? Op::Sub : op == "*=" ? Op::Mul : Op::Div;
            NodeP cur = readerOf(*lhs);
            auto b = std::make_unique<GenericBin>(bop, std::move(cur), std::move(rhs));
            inherit(*b, *b->l);
            inherit(*b, *b->r);
            rhs = std::move(b);
        }
        return makeAssign(std::move(lhs), std::move(rhs));
    }

    // A second reader of an assignable node (for x += y).
    NodeP readerOf(Node& n) {
        if (auto* f = dynamic_cast<FieldNode*>(&n)) return bindField(f->name);
        if (auto* m = dynamic_cast<MemvarNode*>(&n)) {
            auto c = std::make_unique<MemvarNode>();
            c->name = m->name;
            c->forced = m->forced;
            return c;
        }
        if (auto* a = dynamic_cast<AliasFieldNode*>(&n)) {
            auto c = std::make_unique<AliasFieldNode>();
            c->alias = a->alias;
            c->name = a->name;
            return c;
        }
        if (auto* p = dynamic_cast<ParamNode*>(&n)) {
            auto c = std::make_unique<ParamNode>();
            c->level = p->level;
            c->index = p->index;
            return c;
        }
        // An element ends here as well: A[1] := 5 is accepted by makeAssign, but A[1] += 5 is
        // refused, because no second reader is built for an IndexNode.
        fail("Compound assignment needs a variable or a field");
    }

    // Takes from the left node what names the target and drops the rest. A field keeps its name
    // but not the record pointer or offset of its FieldNode; for an element the array and index
    // trees are moved over, so their flags have to be inherited here too.
    NodeP makeAssign(NodeP lhs, NodeP rhs) {
        auto a = std::make_unique<AssignNode>();
        if (auto* f = dynamic_cast<FieldNode*>(lhs.get())) {
            a->kind = AssignNode::Field;
            a->name = f->name;
        } else if (auto* m = dynamic_cast<MemvarNode*>(lhs.get())) {
            a->kind = AssignNode::Memvar;
            a->name = m->name;
        } else if (auto* af = dynamic_cast<AliasFieldNode*>(lhs.get())) {
            a->kind = AssignNode::Field;
            a->alias = af->alias;
            a->name = af->name;
        } else if (auto* p = dynamic_cast<ParamNode*>(lhs.get())) {
            a->kind = AssignNode::Param;
            a->level = p->level;
            a->index = p->index;
        } else if (auto* ix = dynamic_cast<IndexNode*>(lhs.get())) {
            a->kind = AssignNode::Element;
            a->arr = std::move(ix->arr);
            a->idx = std::move(ix->idx);
            inherit(*a, *a->arr);
            inherit(*a, *a->idx);
        } else {
            fail("Assignment needs a variable, a field or an element");
        }
        inherit(*a, *rhs);
        a->rhs = std::move(rhs);
        // Set whatever the right side is, since evaluating the node changes something. Through
        // inherit the mark reaches the Unit, and textCall refuses arguments that carry it.
        a->typeUnsafe = true;
        return a;
    }

    // Since each operand comes from parseAnd, A .OR. B .AND. C becomes A .OR. (B .AND. C). Runs of
    // the same operator group from the left.
    NodeP parseOr() {
        NodeP l = parseAnd();
        while (isOp("OR")) {
            next();
            l = makeAndOr(false, std::move(l), parseAnd());
        }
        return l;
    }
    NodeP parseAnd() {
        NodeP l = parseNot();
        while (isOp("AND")) {
            next();
            l = makeAndOr(true, std::move(l), parseNot());
        }
        return l;
    }
    // The cost of a test of one field of the record against a constant: 1
    // for text compared byte by byte in place, 2 for a number's digits read;
    // 0 for anything else. Such a test cannot fail and changes nothing.
    static int fieldTestCost(Node* n) {
        // The field has to be on the left: NAME = "X" costs 1, while "X" = NAME costs 0 and is
        // never moved. Date and logical fields also give 0.
        if (auto* c = dynamic_cast<TypedCmp*>(n)) {
            auto* f = dynamic_cast<FieldNode*>(c->l.get());
            return f && c->rconst && f->ftype == 'C' ? 1 : 0;
        }
        return dynamic_cast<FieldNumCmp*>(n) ? 2 : 0;
    }
    NodeP makeAndOr(bool isAnd, NodeP l, NodeP r) {
        NodeP n;
        // Of two such tests the cheaper is made first: which one decides
        // cannot be seen, and a scan whose cheap test fails skips the other.
        const int costL = fieldTestCost(l.get()), costR = fieldTestCost(r.get());
        // AGE > 30 .AND. CITY = "X" has costs 2 and 1, so CITY is tested first. Equal costs keep
        // the written order, and a 0 on either side forbids the swap, because that operand might
        // fail or have effects. In A .AND. B .AND. C the left side of the second step is itself an
        // AND with cost 0, so C stays last.
        if (costL > 0 && costR > 0 && costR < costL) std::swap(l, r);
        if (l->st == VType::Logic && r->st == VType::Logic)
            n = std::make_unique<LogicAndOr>(isAnd, std::move(l), std::move(r));
        else
            n = std::make_unique<GenericAndOr>(isAnd, std::move(l), std::move(r));
        return finishBinary(std::move(n));
    }
    // Sets the flags of a two-child node from its children and folds it.
    NodeP finishBinary(NodeP n) {
        // The children are members of the concrete classes, not of Node, so each class is tried in
        // turn. A new two-child node that comes through here must be added to the chain, or its
        // flags stay unset and it is never folded. FieldNumCmp is absent because makeBinary sets
        // its flags itself.
        Node* l = nullptr;
        Node* r = nullptr;
        // clang-format off
        if (auto* lo = dynamic_cast<LogicAndOr*>(n.get())) l = lo->l.get(), r = lo->r.get();
        else if (auto* ga = dynamic_cast<GenericAndOr*>(n.get())) l = ga->l.get(), r = ga->r.get();
        else if (auto* gb = dynamic_cast<GenericBin*>(n.get())) l = gb->l.get(), r = gb->r.get();
        else if (auto* na = dynamic_cast<NumArith*>(n.get())) l = na->l.get(), r = na->r.get();
        else if (auto* tc = dynamic_cast<TypedCmp*>(n.get())) l = tc->l.get(), r = tc->r.get();
        else if (auto* ti = dynamic_cast<TextIn*>(n.get())) l = ti->l.get(), r = ti->r.get();
        else if (auto* tj = dynamic_cast<TextJoin*>(n.get())) l = tj->l.get(), r = tj->r.get();
        else if (auto* da = dynamic_cast<DateArith*>(n.get())) l = da->l.get(), r = da->r.get();
        // clang-format on
        if (l) inherit(*n, *l);
        if (r) inherit(*n, *r);
        // Both children must be constant, and trees grow from the left: 2 + 3 + X becomes 5 + X,
        // but X + 2 + 3 keeps both additions, as neither has two constant children.
        if (l && r && l->constant && r->constant) return fold(std::move(n));
        return n;
    }

    // Binds looser than the comparisons, so .NOT. A = B negates the result of A = B. The recursion
    // accepts .NOT. .NOT. A.
    NodeP parseNot() {
        if (isOp("NOT") || isOp("!")) {
            next();
            NodeP c = parseNot();
            auto n = std::make_unique<GenericNot>(std::move(c));
            inherit(*n, *n->c);
            if (n->c->constant) return fold(std::move(n));
            return n;
        }
        return parseRel();
    }

    // op is written only when true is returned; parseRel declares it without a value and relies on
    // that.
    static bool relOp(const Token& t, Op& op) {
        if (t.kind != Tok::Op) return false;
        const std::string& s = t.text;
        // clang-format off
        if (s == "=") op = Op::Eq;
        else if (s == "==") op = Op::ExactEq;
        else if (s == "!=" || s == "<>" || s == "#") op = Op::Ne;
        else if (s == "<") op = Op::Lt;
        else if (s == "<=") op = Op::Le;
        else if (s == ">") op = Op::Gt;
        else if (s == ">=") op = Op::Ge;
        else if (s == "$") op = Op::In;
        else return false;
        // clang-format on
        return true;
    }

    NodeP parseRel() {
        NodeP l = parseAdd();
        Op op;
        while (relOp(peek(), op)) {
            next();
            NodeP r = parseAdd();
            l = makeBinary(op, std::move(l), std::move(r));
        }
        return l;
    }

    // Picks the node class from the static types of both sides. Typed nodes are used only if the
    // types are known to fit and neither side may run other code; everything else becomes a
    // GenericBin. The types are read first because l and r are moved away below.
    NodeP makeBinary(Op op, NodeP l, NodeP r) {
        VType a = l->st, b = r->st;
        bool plain = !l->reenters && !r->reenters;
        NodeP n;
        if (plain) {
            bool text = charType(a) && charType(b);
            switch (op) {
                case Op::Add:
                case Op::Sub:
                    // For dates, date + number, date - number and date - date get a DateArith.
                    // Number + date matches no case and goes to the generic node, as does date +
                    // date.
                    if (a == VType::Num && b == VType::Num)
                        n = std::make_unique<NumArith>(op, std::move(l), std::move(r));
                    else if (text)
                        n = std::make_unique<TextJoin>(op == Op::Sub, std::move(l), std::move(r));
                    else if (a == VType::Date && (b == VType::Num || (op == Op::Sub && b == VType::Date)))
                        n = std::make_unique<DateArith>(op == Op::Sub, std::move(l), std::move(r));
                    break;
                case Op::Mul:
                case Op::Div:
                case Op::Mod:
                case Op::Pow:
                    if (a == VType::Num && b == VType::Num)
                        n = std::make_unique<NumArith>(op, std::move(l), std::move(r));
                    break;
                case Op::In:
                    if (text) n = std::make_unique<TextIn>(std::move(l), std::move(r));
                    break;
                default: {
                    // Every comparison operator lands here. Two text types count as the same and
                    // compare as Char; numbers, dates and logicals need equal types on both sides.
                    // A numeric field on the left of a constant, as in AGE > 30, gets its own
                    // node, while 30 < AGE is an ordinary TypedCmp.
                    bool same = text || (a == b && (a == VType::Num || a == VType::Date || a == VType::Logic));
                    if (a == VType::Num && b == VType::Num && r->constant && dynamic_cast<FieldNode*>(l.get()) &&
                        op != Op::In)
                        n = std::make_unique<FieldNumCmp>(op, std::move(l), std::move(r));
                    else if (same)
                        n = std::make_unique<TypedCmp>(op, text ? VType::Char : a, std::move(l), std::move(r));
                    break;
                }
            }
        }
        // l and r are still whole here: they were moved only in the branches that also set n.
        if (!n) n = std::make_unique<GenericBin>(op, std::move(l), std::move(r));
        // Division and powers take SET DECIMALS when run; texts compare under
        // SET EXACT when run: those are not computed ahead.
        bool settingDependent = op == Op::Div || op == Op::Pow ||
                                (op != Op::Add && op != Op::Sub && op != Op::Mul && op != Op::Mod && op != Op::In);
        // These must not reach finishBinary, which would fold them, so their flags are copied here
        // instead. 10 * 4 becomes the constant 40, while 10 / 4 stays a node and is divided on
        // each run. A new node class for a comparison, division or power needs a line here.
        if (settingDependent) {
            Node* x = n.get();
            // clang-format off
            if (auto* g = dynamic_cast<GenericBin*>(x)) inherit(*x, *g->l), inherit(*x, *g->r);
            else if (auto* t = dynamic_cast<TypedCmp*>(x)) inherit(*x, *t->l), inherit(*x, *t->r);
            else if (auto* fc = dynamic_cast<FieldNumCmp*>(x)) inherit(*x, *fc->l), inherit(*x, *fc->r);
            else if (auto* na = dynamic_cast<NumArith*>(x)) inherit(*x, *na->l), inherit(*x, *na->r);
            // clang-format on
            return n;
        }
        return finishBinary(std::move(n));
    }

    // Groups from the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
    NodeP parseAdd() {
        NodeP l = parseMul();
        while (isOp("+") || isOp("-")) {
            Op op = next().text == "+" ? Op::Add : Op::Sub;
            NodeP r = parseMul();
            l = makeBinary(op, std::move(l), std::move(r));
        }
        return l;
    }
    NodeP parseMul() {
        NodeP l = parsePow();
        while (isOp("*") || isOp("/") || isOp("%")) {
            const std::string& t = next().text;
            Op op = t == "*" ? Op::Mul : t == "/" ? Op::Div : Op::Mod;
            NodeP r = parsePow();
            l = makeBinary(op, std::move(l), std::move(r));
        }
        return l;
    }
    // Powers group from the left too, and a sign binds tighter than the power: 2 ** 3 ** 2 is (2
    // ** 3) ** 2 = 64, and -2 ** 2 is (-2) ** 2 = 4.
    NodeP parsePow() {
        NodeP l = parseUnary();
        while (isOp("**") || isOp("^")) {
            next();
            NodeP r = parseUnary();
            l = makeBinary(Op::Pow, std::move(l), std::move(r));
        }
        return l;
    }
    NodeP parseUnary() {
        if (isOp("-")) {
            next();
            NodeP c = parseUnary();
            NodeP n;
            if (c->st == VType::Num)
                n = std::make_unique<NumNeg>(std::move(c));
            else
                n = std::make_unique<GenericNeg>(std::move(c));
            // st tells the two classes apart for the static_cast. This holds as long as NumNeg has
            // type Num and GenericNeg does not; a change to either type would make the cast wrong.
            Node* child = n->st == VType::Num ? static_cast<NumNeg*>(n.get())->c.get()
                                              : static_cast<GenericNeg*>(n.get())->c.get();
            inherit(*n, *child);
            return child->constant ? fold(std::move(n)) : std::move(n);
        }
        // A plus sign builds no node, so its operand is returned unchanged whatever its type.
        if (isOp("+")) {
            next();
            return parseUnary();
        }
        // Reached when NOT stands where an operand is expected. parseNot then takes a whole
        // comparison, so A + .NOT. B = C reads as A + (.NOT. (B = C)).
        if (isOp("NOT") || isOp("!")) return parseNot();
        return parsePostfix();
    }
    // Each bracket wraps what was read so far, so A[1][2] is element 2 of A[1]. The index is one
    // expression, not a list: A[1,2] stops at the comma with "Expected ]".
    NodeP parsePostfix() {
        NodeP n = parsePrimary();
        while (peek().kind == Tok::LBracket) {
            next();
            auto ix = std::make_unique<IndexNode>();
            ix->arr = std::move(n);
            ix->idx = parseExpr();
            expect(Tok::RBracket, "]");
            inherit(*ix, *ix->arr);
            inherit(*ix, *ix->idx);
            n = std::move(ix);
        }
        return n;
    }

    NodeP parsePrimary() {
        // Counts the primaries open at the same time, not their total: (((1))) reaches 4, three
        // parentheses and the number. The guard below lowers it again on return.
        if (++nesting_ > kMaxNesting) fail("Expression nested too deeply");
        auto out = onExit([this] { --nesting_; });
        const Token& t = peek();
        switch (t.kind) {
            case Tok::Num: {
                next();
                return std::make_unique<ConstNode>(Value::num(t.num, -1, t.dec));
            }
            case Tok::Str: {
                next();
                return std::make_unique<ConstNode>(Value::chr(t.text));
            }
            case Tok::True: next(); return std::make_unique<ConstNode>(Value::logic(true));
            case Tok::False: next(); return std::make_unique<ConstNode>(Value::logic(false));
            case Tok::LParen: {
                next();
                NodeP n = parseList(Tok::RParen);
                expect(Tok::RParen, ")");
                return n;
            }
            case Tok::LBrace: return parseBrace();
            case Tok::Ident: return parseIdent();
            case Tok::End: fail("Expression ends too early");
            default: fail("Unexpected symbol");
        }
    }

    // A pipe right after the brace makes a code block, anything else an array.
    NodeP parseBrace() {
        size_t start = peek().pos;
        next();
        if (peek().kind == Tok::Pipe) {
            next();
            std::vector<std::string> params;
            while (peek().kind != Tok::Pipe) {
                if (peek().kind != Tok::Ident) fail("Expected a parameter name");
                params.push_back(normName(next().text));
                if (peek().kind == Tok::Comma)
                    next();
                else if (peek().kind != Tok::Pipe)
                    fail("Expected |");
            }
            next();
            size_t bodyStart = peek().pos;
            // The names are visible just while the body is parsed. The scope is removed before
            // unit->scopes is filled, which is why params is pushed there once more.
            scopes_.push_back(params);
            NodeP body;
            // An empty body, {||}, gives NIL.
            if (peek().kind == Tok::RBrace)
                body = std::make_unique<ConstNode>(Value());
            else
                body = parseList(Tok::RBrace);
            // The body text runs up to the closing brace, without it. In {|x| x + 1} it starts at
            // 5 and ends at 10, giving "x + 1", while the block's own text covers the literal with
            // its braces.
            size_t bodyEnd = peek().pos;
            scopes_.pop_back();
            if (peek().kind != Tok::RBrace) fail("Expected }");
            size_t end = next().end;
            auto unit = std::make_shared<Unit>();
            // Unit::run may have to compile the body again by itself. The text and the full list
            // of scopes let it do so with parameters resolving to the same level and index as
            // here.
            unit->text = src_.substr(bodyStart, bodyEnd - bodyStart);
            unit->scopes = scopes_;
            unit->scopes.push_back(params);
            // Read before body is moved away on the next line.
            unit->typeUnsafe = body->typeUnsafe;
            unit->root = std::shared_ptr<Node>(std::move(body));
            auto b = std::make_unique<BlockNode>();
            b->body = std::move(unit);
            b->params = params.size();
            b->text = src_.substr(start, end - start);
            // The block's own scope is already gone, so this is true only when the literal stands
            // inside another scope.
            b->nested = !scopes_.empty();
            return b;
        }
        auto a = std::make_unique<ArrayNode>();
        // Items are separated by commas and {} is empty. Unlike call arguments, a gap as in {1,,2}
        // is an error, because parseExpr meets the comma.
        while (peek().kind != Tok::RBrace) {
            a->items.push_back(parseExpr());
            inherit(*a, *a->items.back());
            if (peek().kind == Tok::Comma)
                next();
            else if (peek().kind != Tok::RBrace)
                fail("Expected }");
        }
        next();
        return a;
    }

    // A field of the selected table, or nullptr when it has none by that name.
    NodeP bindField(const std::string& name) {
        // The node keeps raw pointers to the area, its field list and its record buffer, so it
        // fits only the table as it is open now; openSerial() notes which opening that was. When
        // Rebind is thrown during a run, Unit::run compiles the text again and comes back through
        // here.
        WorkArea& a = currentArea();
        // Positions count from 1, so position 1 is f[0], and 0 or less means not found.
        int pos = a.fieldPos(name);
        if (pos <= 0) return nullptr;
        const auto& f = a.fields();
        if (static_cast<size_t>(pos) > f.size()) return nullptr;
        const FieldDesc& d = f[static_cast<size_t>(pos) - 1];
        auto n = std::make_unique<FieldNode>();
        n->name = d.name;
        n->pos = pos;
        n->area = &a;
        n->fd = f.data();
        n->fcount = f.size();
        n->serial = a.openSerial();
        n->rec = a.record();
        n->off = d.offset;
        n->len = d.len;
        n->ftype = d.type;
        n->dec = d.dec;
        // A field reaching past the end of the record is not bound: offset 10 with length 5 needs
        // a record of at least 15 bytes. The caller then treats the name as not being a field.
        if (!n->rec || d.offset + d.len > a.recordLength()) return nullptr;
        switch (d.type) {
            case 'C': n->st = VType::Char; break;
            case 'N': n->st = VType::Num; break;
            case 'D':
                n->st = VType::Date;
                // Exactly 8 bytes are read whatever length the descriptor gives. The check after
                // the switch refuses shorter fields, so the read stays inside the field.
                n->len = 8;
                break;
            case 'L': n->st = VType::Logic; break;
            case 'M': n->st = VType::Memo; break;
            default: return nullptr;
        }
        if (d.type == 'D' && d.len < 8) return nullptr;
        if (d.type == 'L' && d.len < 1) return nullptr;
        return n;
    }

    // The order decides what a bare name means: a call if a parenthesis follows, then NIL, then
    // block parameters, then a field of the selected table, and last a variable. So a parameter
    // hides a field, and a field hides a variable of the same name.
    NodeP parseIdent() {
        std::string raw = next().text;
        std::string name = normName(raw);
        if (peek().kind == Tok::Arrow) {
            next();
            if (peek().kind != Tok::Ident) fail("Expected a name after ->");
            std::string member = normName(next().text);
            // No field lookup is made, so M->NAME means the variable even if the table has a field
            // NAME.
            if (name == "M" || name == "MEMVAR" || name == "MEMV" || name == "MEMVA") {
                auto m = std::make_unique<MemvarNode>();
                m->name = member;
                m->forced = true;
                return m;
            }
            // A field of the selected table is bound directly. If that fails, a node with no alias
            // is left to find the name when it is evaluated.
            if (name == "FIELD" || name == "_FIELD" || name == "FIEL") {
                if (NodeP f = bindField(member)) return f;
                auto a = std::make_unique<AliasFieldNode>();
                a->name = member;
                return a;
            }
            auto a = std::make_unique<AliasFieldNode>();
            a->alias = name;
            a->name = member;
            return a;
        }
        if (peek().kind == Tok::LParen) return parseCall(raw);
        if (name == "NIL") return std::make_unique<ConstNode>(Value());
        // Block parameters, innermost first.
        for (size_t s = scopes_.size(); s-- > 0;) {
            const auto& names = scopes_[s];
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name) {
                    auto p = std::make_unique<ParamNode>();
                    // Levels count outwards from the innermost block. With two scopes, a name in
                    // the inner one (s = 1) gets level 0 and one in the outer (s = 0) level 1.
                    p->level = static_cast<int>(scopes_.size() - 1 - s);
                    p->index = static_cast<int>(i);
                    return p;
                }
            }
        }
        if (NodeP f = bindField(name)) return f;
        auto m = std::make_unique<MemvarNode>();
        m->name = name;
        return m;
    }

    std::vector<NodeP> parseArgs() {
        std::vector<NodeP> args;
        expect(Tok::LParen, "(");
        if (peek().kind == Tok::RParen) {
            next();
            return args;
        }
        // An argument left out before a comma becomes NIL, so F(,2) passes NIL and 2 and later
        // arguments keep their places.
        while (true) {
            if (peek().kind == Tok::Comma || peek().kind == Tok::RParen)
                args.push_back(std::make_unique<ConstNode>(Value()));
            else
                args.push_back(parseExpr());
            if (peek().kind == Tok::Comma) {
                next();
                if (peek().kind == Tok::RParen) args.push_back(std::make_unique<ConstNode>(Value()));
                continue;
            }
            expect(Tok::RParen, ")");
            return args;
        }
    }

    NodeP parseCall(const std::string& raw) {
        std::string name = normName(raw);
        std::vector<NodeP> args = parseArgs();
        if (name == "IF" || name == "IIF") {
            if (args.size() < 2 || args.size() > 3) fail("IF needs a condition and two values");
            // Without a third argument, a false condition gives NIL.
            if (args.size() == 2) args.push_back(std::make_unique<ConstNode>(Value()));
            auto n = std::make_unique<IifNode>();
            n->c = std::move(args[0]);
            n->a = std::move(args[1]);
            n->b = std::move(args[2]);
            inherit(*n, *n->c);
            inherit(*n, *n->a);
            inherit(*n, *n->b);
            // The type is known ahead only if both branches agree; two different text types count
            // as Char. Otherwise st is left alone and parents fall back to generic nodes.
            if (n->a->st == n->b->st && n->a->st != VType::Nil)
                n->st = n->a->st;
            else if (charType(n->a->st) && charType(n->b->st))
                n->st = VType::Char;
            if (n->c->constant) {
                // The condition is known: only one branch remains.
                if (n->c->st == VType::Logic) return n->c->logic() ? std::move(n->a) : std::move(n->b);
            }
            return n;
        }
        const FunctionEntry* e = findEntry(name);
        if (e && !e->reenters && args.size() == 1 && charType(args[0]->st) && !args[0]->reenters) {
            // The name from the function's entry is compared, not the one written in the text.
            const std::string& d = e->def.name;
            // clang-format off
            int kind = d == "UPPER" ? TextFn::Upper : d == "LOWER" ? TextFn::Lower
                     : d == "TRIM" || d == "RTRIM" ? TextFn::RTrim : d == "LTRIM" ? TextFn::LTrim
                     : d == "ALLTRIM" ? TextFn::AllTrim : -1;
            // clang-format on
            if (kind >= 0) {
                auto n = std::make_unique<TextFn>(static_cast<TextFn::Kind>(kind), std::move(args[0]));
                inherit(*n, *n->c);
                return n->c->constant ? fold(std::move(n)) : std::move(n);
            }
        }
        // textCall moves an argument out only when it returns a node. That must stay so, because
        // after a null result the same args go into the CallNode.
        if (NodeP t = textCall(e, args)) return t;
        auto c = std::make_unique<CallNode>();
        c->name = name;
        c->entry = e;
        // Stays true for a call without arguments, so such a call is folded too if its function is
        // marked foldable.
        bool allConst = true;
        for (auto& a : args) {
            inherit(*c, *a);
            allConst &= a->constant;
        }
        c->args = std::move(args);
        if (!e) {
            // Not known now: may be registered later; TYPE must not run it.
            c->reenters = true;
            c->typeUnsafe = true;
            return c;
        }
        c->reenters |= e->reenters;
        c->typeUnsafe |= !e->def.safeForType;
        // A declared result type lets parents pick typed nodes: with a function declared Num, F(X)
        // + 1 can become a NumArith.
        if (e->def.result != VType::Nil && e->def.result != VType::Block && e->def.result != VType::Array)
            c->st = e->def.result;
        if (allConst && e->def.foldable && !c->reenters) return fold(std::move(c));
        return c;
    }

    // The browse's column functions and PADR to a constant width, as nodes
    // that write into their parent's text; null when the call does not fit
    // (wrong argument count or types, arguments that may run code), so the
    // general call with its errors is built instead.
    static NodeP textCall(const FunctionEntry* e, std::vector<NodeP>& args) {
        if (!e || e->reenters || !e->def.safeForType) return nullptr;
        for (auto& a : args)
            if (a->reenters || a->typeUnsafe) return nullptr;
        const std::string& d = e->def.name;
        NodeP n;
        // This one has no child, so there are no flags to inherit.
        if (d == "DVB_M" && args.empty()) return std::make_unique<BrowseText>(BrowseText::MemoMark, nullptr, e);
        // A constant argument is left to the general call, which can fold it.
        if (args.size() == 1 && !args[0]->constant) {
            VType a = args[0]->st;
            if (d == "DVB_S" && a == VType::Num)
                n = std::make_unique<BrowseText>(BrowseText::Number, std::move(args[0]), e);
            else if (d == "DVB_D" && a == VType::Date)
                n = std::make_unique<BrowseText>(BrowseText::Date, std::move(args[0]), e);
            else if (d == "DVB_L" && a == VType::Logic)
                n = std::make_unique<BrowseText>(BrowseText::Logic, std::move(args[0]), e);
            if (n) inherit(*n, *static_cast<BrowseText*>(n.get())->c);
            return n;
        }
        if (d == "PADR" && (args.size() == 2 || args.size() == 3) && charType(args[0]->st) && !args[0]->constant &&
            args[1]->constant && (args.size() == 2 || args[2]->constant)) {
            Value w = args[1]->eval();
            // Checked before the conversion to size_t, so that a huge width never reaches the
            // cast.
            if (!w.isNum() || w.n > static_cast<double>(kMaxText)) return nullptr;
            // A width as the function takes it: whole, at least 0.
            double x = std::trunc(w.n);
            // Written as !(x >= 0) so that a NaN also gives 0. 7.9 gives 7 and -3 gives 0.
            size_t width = !(x >= 0) ? 0 : static_cast<size_t>(x);
            char fill = ' ';
            if (args.size() == 3) {
                Value f = args[2]->eval();
                // Only the first character fills; an empty text or another type leaves the blank.
                if (f.isChar() && !f.s.empty()) fill = f.s[0];
            }
            n = std::make_unique<PadRight>(std::move(args[0]), width, fill, e);
            inherit(*n, *static_cast<PadRight*>(n.get())->c);
            return n;
        }
        return nullptr;
    }

    // Limits that keep compiling and evaluating within the stack: texts of
    // the application are a few hundred characters at most.
    static constexpr size_t kMaxTokens = 1500;
    static constexpr int kMaxNesting = 100;

    const std::string& src_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    int nesting_ = 0;
    // Outermost block first; parseIdent searches from the back.
    std::vector<std::vector<std::string>> scopes_;
};

}  // namespace

// Looks at the root alone: {|x| x} qualifies, also inside parentheses, but a list that contains a
// block does not.
bool isBlockLiteral(const Unit& u) { return dynamic_cast<const BlockNode*>(u.root.get()) != nullptr; }

// The text goes into the Unit before the parser is made, since the parser refers to it. The scopes
// are copied to the parser and kept in the Unit, where run needs them to compile again. A syntax
// error throws, and no Unit is returned.
std::shared_ptr<Unit> compileUnit(std::string text, std::vector<std::vector<std::string>> scopes) {
    auto u = std::make_shared<Unit>();
    u->text = std::move(text);
    u->scopes = std::move(scopes);
    Parser p(u->text, u->scopes);
    NodeP root = p.parseAll();
    u->typeUnsafe = root->typeUnsafe;
    u->root = std::shared_ptr<Node>(std::move(root));
    return u;
}

// Blocks evaluating blocks deeper than this are stopped with an error
// instead of overflowing the stack.
constexpr int kMaxRunDepth = 150;
// Counts running evaluations over all units together, while Unit::depth counts those of one unit.
int g_runDepth = 0;

// Evaluates the tree and, if it no longer fits and throws Rebind, compiles the text once more and
// starts over from the top. The depth is tested before it is raised, so 150 nested runs pass and
// the next one gets the error.
Value Unit::run() {
    if (g_runDepth >= kMaxRunDepth) return raiseBase(EG_COMPLEXITY, "Evaluation nested too deeply", text, false);
    ++g_runDepth;
    ++depth;
    auto leave = onExit([this] {
        --g_runDepth;
        // Old trees are released only when the outermost run of this unit ends, as until then one
        // of them may still be executing further up the stack.
        if (--depth == 0 && !retired.empty()) retired.clear();
    });
    try {
        return root->eval();
    } catch (Rebind&) {
    }
    // If this throws, root is unchanged and the guard still lowers both counters.
    auto fresh = compileUnit(text, scopes);
    // At depth 1 the old tree has already been left by the exception, so replacing root may free
    // it. Deeper, as when a block evaluates itself, an outer eval is still inside it and needs it
    // alive.
    if (depth > 1) retired.push_back(root);  // an outer evaluation still runs in it
    root = fresh->root;
    typeUnsafe = fresh->typeUnsafe;
    try {
        return root->eval();
    } catch (Rebind&) {
        // A second Rebind straight after compiling is not tried again, which would risk looping
        // for ever; it is raised as an error.
        return raiseBase(EG_NOVAR, "Variable does not exist", text, false);
    }
}

}  // namespace dovrel::ex
