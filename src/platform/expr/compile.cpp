// The compiler: expression text to a node tree, bound to the table open in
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

#include "platform/expr/nodes.h"

namespace dovrel::ex {
namespace {

// ------------------------------------------------------------------ lexer

enum class Tok {
    // True and False also stand for .Y. and .N., and the word operators AND, OR and NOT share Op
    // with the arithmetic and comparison signs, told apart by the token's text. NIL has no kind of
    // its own: it arrives as an Ident and parseIdent() turns it into a constant.
    End, Num, Str, Ident, True, False, Op, LParen, RParen, LBracket, RBracket, LBrace, RBrace,
    Pipe, Comma, Arrow, Assign,
};

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case), string contents or operator
    double num = 0;
    int dec = 0;
    // Half-open range: end is the offset just past the token. parseBrace() cuts the source text of
    // a block out of these offsets, so they must refer to the original string and not to the
    // upper-cased text.
    size_t pos = 0, end = 0;  // offsets in the source
};

// Reports an error with up to 20 characters of the source from pos on. The position is clamped to
// the length because substr() throws for a start beyond the end; an error at the very end thus
// carries an empty excerpt.
[[noreturn]] void syntax(const std::string& msg, const std::string& src, size_t pos) {
    throw SyntaxError{msg, src.substr(pos < src.size() ? pos : src.size(), 20)};
}

// Splits the text in one pass and closes the list with an End token. The parser depends on that
// last token: peek() and next() fall back on toks_.back(), so the list must not be empty even for
// an empty text.
std::vector<Token> lex(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    // Decides what an opening bracket means. After a name or a closing bracket of some kind it is
    // a subscript, as in a[1] or f(x)[2]; elsewhere it opens a string, so x = [abc] compares with
    // the text abc.
    auto operandEnded = [&]() {
        if (out.empty()) return false;
        Tok k = out.back().kind;
        return k == Tok::Ident || k == Tok::RParen || k == Tok::RBracket || k == Tok::RBrace;
    };
    while (i < n) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
        // A dot belongs to a number if a digit follows it. So .5 is one number, while in 1.AND.x
        // the number ends after the 1 and the dot is left to start the operator.
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            size_t j = i;
            while (j < n && isDigit(s[j])) ++j;
            int dec = 0;
            if (j < n && s[j] == '.' && j + 1 < n && isDigit(s[j + 1])) {
                ++j;
                while (j < n && isDigit(s[j])) {
                    ++j;
                    ++dec;
                }
            }
            t.kind = Tok::Num;
            t.num = 0;
            // from_chars reads a dot as the decimal point whatever the locale is, which strtod
            // would not promise. The range i to j was already measured above, so no end position
            // is needed from it.
            std::from_chars(s.data() + i, s.data() + j, t.num);
            // The number of decimals written is kept beside the value: 1.50 gives num 1.5 and dec
            // 2, which parsePrimary() passes on into the constant. More than 15 places count as
            // 15.
            t.dec = dec > 15 ? 15 : dec;
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            t.kind = Tok::Ident;
            // Names are folded to upper case here, so that amount and AMOUNT compare equal in the
            // scopes and in the tests for words such as NIL or IIF. String contents keep their
            // case.
            for (size_t k = i; k < j; ++k) t.text += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
            i = j;
        } else if (c == '"' || c == '\'' || (c == '[' && !operandEnded())) {
            char close = c == '[' ? ']' : c;
            // The string ends at the first matching delimiter, with no escape for it inside. A
            // text containing one kind of quote has to be written with another: "it's" works
            // because the search is for the double quote.
            size_t j = s.find(close, i + 1);
            if (j == std::string::npos) syntax("Unterminated string", s, i);
            t.kind = Tok::Str;
            t.text = s.substr(i + 1, j - i - 1);
            i = j + 1;
        } else if (c == '.') {
            size_t j = s.find('.', i + 1);
            std::string word;
            // The second dot may be at most 4 characters away, which fits the longest word, .AND.
            // (dots at 0 and 4). With no second dot, or one further off, word stays empty and the
            // syntax error below is thrown, so i = j + 1 is not reached with j at npos.
            if (j != std::string::npos && j - i <= 4) {
                for (size_t k = i + 1; k < j; ++k) word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
            }
            if (word == "T" || word == "Y") t.kind = Tok::True;
            else if (word == "F" || word == "N") t.kind = Tok::False;
            else if (word == "AND" || word == "OR" || word == "NOT") {
                t.kind = Tok::Op;
                t.text = word;
            } else {
                syntax("Unknown operator", s, i);
            }
            i = j + 1;
        } else {
            // The pairs must be tried before the single characters, or <= would come out as <
            // followed by =. Since ++ and -- are refused as pairs, a--b is an error while a - -b,
            // with a space, is a subtraction of a negated value.
            auto two = [&](const char* op) { return i + 1 < n && s[i] == op[0] && s[i + 1] == op[1]; };
            t.kind = Tok::Op;
            if (two("->")) { t.kind = Tok::Arrow; i += 2; }
            else if (two(":=")) { t.kind = Tok::Assign; t.text = ":="; i += 2; }
            else if (two("+=") || two("-=") || two("*=") || two("/=")) { t.kind = Tok::Assign; t.text = s.substr(i, 2); i += 2; }
            else if (two("==") || two("!=") || two("<>") || two("<=") || two(">=") || two("**")) { t.text = s.substr(i, 2); i += 2; }
            else if (two("++") || two("--")) syntax("Increment operators are not supported", s, i);
            else {
                switch (c) {
                    case '(': t.kind = Tok::LParen; break;
                    case ')': t.kind = Tok::RParen; break;
                    case '[': t.kind = Tok::LBracket; break;
                    case ']': t.kind = Tok::RBracket; break;
                    case '{': t.kind = Tok::LBrace; break;
                    case '}': t.kind = Tok::RBrace; break;
                    case '|': t.kind = Tok::Pipe; break;
                    case ',': t.kind = Tok::Comma; break;
                    case '+': case '-': case '*': case '/': case '%': case '^': case '=': case '<': case '>':
                    case '#': case '$': case '!':
                        t.text = std::string(1, c);
                        break;
                    // No break is needed here or under default, as syntax() does not return. The
                    // shared ++i after the switch therefore runs just for characters that were
                    // accepted.
                    case '&': syntax("Macro of a variable that is not a character variable", s, i);
                    default: syntax("Unexpected character", s, i);
                }
                ++i;
            }
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    Token e;
    e.pos = e.end = n;
    out.push_back(e);
    return out;
}

// ------------------------------------------------------------ generic nodes

struct GenericBin : Node {
    Op op;
    NodeP l, r;
    GenericBin(Op o, NodeP a, NodeP b) : op(o), l(std::move(a)), r(std::move(b)) {}
    // Evaluates both operands, the left one first, into Values of its own and leaves the choice by
    // type to binaryOp(). The constructor does not set the flags; whoever builds the node has to
    // pass on those of the children.
    Value eval() override {
        Value a = l->eval();
        Value b = r->eval();
        return binaryOp(op, a, b);
    }
};

struct GenericNot : Node {
    NodeP c;
    // The result type is declared logical even if the operand's type is unknown, so a parent may
    // call logic() directly. The check of the operand is made in logic() at run time.
    explicit GenericNot(NodeP x) : c(std::move(x)) { st = VType::Logic; }
    bool logic() override {
        if (c->st == VType::Logic) return !c->logic();
        Value v = c->eval();
        if (!v.isLogic()) {
            // If raiseBase() returns, its value takes the operand's place and n is read as its
            // truth: 0 counts as false, so the negation gives true.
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
        // Changes the number in place instead of building a new Value, so whatever else v carries,
        // such as its decimals, survives the negation.
        v.n = -v.n;
        return v;
    }
};

// .AND./.OR. over values of unknown type: short-circuit, logical operands only.
struct GenericAndOr : Node {
    bool isAnd;
    NodeP l, r;
    GenericAndOr(bool a, NodeP x, NodeP y) : isAnd(a), l(std::move(x)), r(std::move(y)) { st = VType::Logic; }
    // Fetches one operand as a truth value. An operand known to be logical skips the Value; any
    // other is checked, and the error names the operator this node stands for.
    bool side(Node& n) {
        if (n.st == VType::Logic) return n.logic();
        Value v = n.eval();
        if (!v.isLogic()) return raiseBase(EG_ARG, "Argument error", isAnd ? ".AND." : ".OR.").n != 0;
        return v.l;
    }
    bool logic() override {
        bool a = side(*l);
        // The left side decides alone when it is false for .AND. or true for .OR.; the right side
        // is then not evaluated, so neither its effects nor its errors occur. With isAnd true and
        // a false, !a holds and false is returned.
        if (isAnd ? !a : a) return a;
        return side(*r);
    }
    Value eval() override { return Value::logic(logic()); }
};

struct ListNode : Node {
    std::vector<NodeP> items;  // at least one
    // Call this once the last item has been added. The list takes the type of its last item, so a
    // typed parent can ask it for num() or str() directly, while the flags are gathered from all
    // the items.
    void fin() {
        st = items.back()->st;
        for (auto& i : items) {
            reenters |= i->reenters;
            typeUnsafe |= i->typeUnsafe;
        }
    }
    // Runs every item but the last for its effects and drops the results. For (a := 1, a + 1) this
    // makes the assignment before the sum is read.
    void prefix() {
        for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval();
    }
    Value eval() override {
        prefix();
        return items.back()->eval();
    }
    double num() override { prefix(); return items.back()->num(); }
    // Does not call prefix(): this asks about the value just fetched, and running the earlier
    // items again would repeat their assignments.
    int decs() override { return items.back()->decs(); }
    bool logic() override { prefix(); return items.back()->logic(); }
    int32_t date() override { prefix(); return items.back()->date(); }
    std::string_view str() override { prefix(); return items.back()->str(); }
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
    // Every getter of a value goes through here, so the condition is tested once per evaluation
    // and the choice is remembered. decs() reads picked instead of testing again, and so has to be
    // asked after the value it describes.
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
    // A variable found now wins over a field that has appeared since compiling. When Rebind is
    // thrown, Unit::run() catches it, compiles the text again so that the name can bind to the
    // field, and starts the evaluation over.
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
        if (pos <= 0) return raiseBase(EG_NOVAR, "Variable does not exist", alias.empty() ? name : alias + "->" + name);
        return a->fieldGet(pos);
    }
};

struct ParamNode : Node {
    int level = 0;  // 0 = the innermost block
    int index = 0;
    // Counts back from the top of the frame stack, so what lies below the enclosing blocks' frames
    // does not matter. With two frames, level 1 gives index 2 - 1 - 1 = 0, the outer one. A
    // missing frame or position yields nullptr, which eval() turns into NIL.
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
    // The holder belongs to the caller because the returned pointer leads into the array it refers
    // to. For a temporary such as {1, 2}[1], a holder local to this function would release the
    // array before the element is read.
    Value* element(Value& holder) {
        holder = arr->eval();
        Value i = idx->eval();
        if (!holder.isArray() || !holder.arr || !i.isNum()) {
            raiseBase(EG_ARG, "Argument error", "array access", false);
            return nullptr;
        }
        // Subscripts start at 1 and lose their fraction: 2.9 reads the second element, at offset
        // 1, and 0.5 becomes 0 and is a bound error. The range is tested as a double, since
        // converting a number that size_t cannot hold is undefined.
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
    std::string alias, name;  // Field: alias "" = selected area
    int level = 0, index = 0;  // Param
    NodeP arr, idx;            // Element
    NodeP rhs;
    Value eval() override {
        // While probing nothing may be changed, so this gives up before even the right side is
        // evaluated. fold() catches the exception and keeps the node as it was.
        if (probing()) throw ProbeFailure{0};
        switch (kind) {
            case Memvar: {
                Value v = rhs->eval();
                memvarPut(name, v);
                return v;
            }
            case Field: {
                // The right side runs before the area and the field position are looked up, so if
                // it selects another area, an assignment without an alias goes to that one. The
                // result is the value as computed, not as read back from the field.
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
                // A temporary node borrows slot(), so that reading and assigning a parameter find
                // it by the same rule. If there is no such slot the value is not stored, but it is
                // still the result.
                ParamNode p;
                p.level = level;
                p.index = index;
                if (Value* s = p.slot()) *s = v;
                return v;
            }
            case Element: {
                // Array, index and right side are evaluated in this order and the bounds are
                // tested last, because the right side may itself change the size of the array. The
                // holder keeps the array alive through all of it.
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
    // Buffer for the arguments, kept between runs to save an allocation for each call. It can
    // serve one evaluation at a time, which is what busy guards.
    std::vector<Value> argv;
    bool busy = false;
    Value eval() override {
        if (!entry) {
            entry = findEntry(name);
            if (!entry) return raiseBase(EG_NOFUNC, "Undefined function", name, false);
        }
        // Probing may call just those functions that are marked harmless for it and run no other
        // code. The test comes before the arguments are evaluated, so a refused call has no
        // effects at all.
        if (probing() && (!entry->def.safeForType || entry->reenters)) throw ProbeFailure{0};
        int n = static_cast<int>(args.size());
        // The count is checked on each run and not while parsing, so a wrong number of arguments
        // is an error of evaluation and the text still compiles.
        if (n < entry->def.minArgs || n > entry->def.maxArgs) return argError(entry->def.name);
        // The node is already being evaluated further up the stack, for instance by a block that
        // runs itself again through an argument. Filling argv now would overwrite the outer call's
        // arguments, so this run uses a vector of its own.
        if (busy) {
            std::vector<Value> local;
            local.reserve(args.size());
            for (auto& a : args) local.push_back(a->eval());
            return entry->def.fn(local);
        }
        busy = true;
        // The arguments are let go after the call: a block passed in must
        // not stay alive inside its own tree.
        struct Done {
            bool& b;
            std::vector<Value>& v;
            // Runs on an exception too, or busy would stay set and later calls would all take the
            // slower path. Numbers, logicals and dates are left in place, since they cannot hold
            // on to a block.
            ~Done() {
                b = false;
                for (Value& x : v)
                    if (!x.isNum() && !x.isLogic() && !x.isDate()) x = Value();
            }
        } done{busy, argv};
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
        // With no parameters and nothing captured there is no frame to add. If outer frames were
        // captured, an own frame is pushed even when it is empty, because the levels in the body
        // count this block's scope as well.
        bool push = params_ > 0 || !captured_.empty();
        if (push) {
            // The captured frames go in first and the own frame on top, the same order as the
            // parser's scopes. They are shared with captured_, so a value assigned to an outer
            // parameter is still there on the next call of this block, while the own frame is new
            // for each call.
            for (auto& c : captured_) f.push_back(c);
            auto own = std::make_shared<std::vector<Value>>(params_);
            // Parameters without an argument stay NIL and surplus arguments are ignored: {|a, b|
            // ...} called with one value sees NIL in b.
            for (size_t i = 0; i < params_ && i < args.size(); ++i) (*own)[i] = args[i];
            f.push_back(std::move(own));
        }
        struct Pop {
            std::vector<Frame>& f;
            size_t base;
            // Takes the frames off again when the body throws as well; otherwise every parameter
            // level of the code that called the block would point at the wrong frame.
            ~Pop() {
                if (f.size() > base) f.resize(base);
            }
        } pop{f, base};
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
    // Shared by all blocks made from this literal, so a body that has been bound anew by
    // Unit::run() is new for each of them.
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
        // The whole stack is copied, including frames of unrelated callers below. They do no harm,
        // as levels are counted from the top.
        if (nested) {
            cap.reserve(frames().size());
            for (const Frame& f : frames())
                cap.push_back(f ? std::make_shared<std::vector<Value>>(*f) : nullptr);
        }
        return Value::blockOf(std::make_shared<ExprBlock>(body, params, std::move(cap), text));
    }
};

// ------------------------------------------------------------------ parser

class Parser {
public:
    Parser(const std::string& src, std::vector<std::vector<std::string>> scopes)
        : src_(src), toks_(lex(src)), scopes_(std::move(scopes)) {
        // The count includes the End token. It bounds the tree as well as the text: a + b + c adds
        // one level on the left for each operator, so evaluating a long chain recurses about half
        // as deep as it has tokens.
        if (toks_.size() > kMaxTokens) syntax("Expression too complex", src_, 0);
    }

    NodeP parseAll() {
        NodeP n = parseList(Tok::End);
        if (peek().kind != Tok::End) fail("Unexpected text");
        return n;
    }

private:
    const Token& peek(size_t k = 0) const {
        size_t i = pos_ + k;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    // Stops on the End token instead of passing it, so a parse that runs out of text keeps seeing
    // End. The returned reference stays valid after the step because the token list is not changed
    // once it is built.
    const Token& next() {
        const Token& t = peek();
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    // The kind has to be tested along with the text, since a string literal 'OR' carries the same
    // text as the operator.
    bool isOp(const char* op) const { return peek().kind == Tok::Op && peek().text == op; }
    [[noreturn]] void fail(const std::string& msg) const { syntax(msg, src_, peek().pos); }
    void expect(Tok k, const char* what) {
        if (peek().kind != k) fail(std::string("Expected ") + what);
        next();
    }

    // Flags are added and not cleared, so one doubtful part marks every node above it. This has to
    // happen before fold(), which relies on them to leave such a node alone.
    static void inherit(Node& n, const Node& c) {
        n.reenters |= c.reenters;
        n.typeUnsafe |= c.typeUnsafe;
    }

    // Replaces a node whose value cannot change by its value.
    NodeP fold(NodeP n) {
        if (n->constant || n->reenters || n->typeUnsafe) return n;
        bool was = probing();
        // Under probing, calls that are not marked harmless and assignments throw instead of
        // running. The former setting is put back, not simply false, because compiling can itself
        // take place during a probe.
        probing() = true;
        struct Reset {
            bool was;
            ~Reset() { probing() = was; }
        } reset{was};
        try {
            Value v = n->eval();
            // A result that is an array must be a new one at each evaluation. As a constant it
            // would be handed out again and again, and an element assigned through one result
            // would show in the next.
            if (v.isBlock() || v.isArray()) return n;
            return std::make_unique<ConstNode>(std::move(v));
        } catch (...) {
            return n;  // the error shows when it is evaluated
        }
    }

    NodeP parseList(Tok closer) {
        NodeP first = parseExpr();
        // A single expression is returned as it is; a ListNode is built from the first comma on.
        // The list is not folded, even if its items are all constants.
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

    NodeP parseAssign() {
        NodeP lhs = parseOr();
        if (peek().kind != Tok::Assign) return lhs;
        std::string op = next().text;
        // Calling itself for the right side makes the operator group from the right: a := b := 0
        // gives b its value first and passes that on to a. A left side such as a + b parses, and
        // is refused in makeAssign().
        NodeP rhs = parseAssign();
        if (op != ":=") {
            Op bop = op == "+=" ? Op::Add : op == "-=" ? Op::Sub : op == "*=" ? Op::Mul : Op::Div;
            // x += 1 is rewritten as x := x + 1. The target needs a second node for the reading,
            // since the first is used up by makeAssign(). The flags are copied by hand because
            // this path does not go through finishBinary().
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
        // A field is bound again by name in the selected table. A subscript has no reader here, so
        // a[i] += 1 ends in the error below.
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
        fail("Compound assignment needs a variable or a field");
    }

    NodeP makeAssign(NodeP lhs, NodeP rhs) {
        auto a = std::make_unique<AssignNode>();
        // The left side was parsed as something to read; here its type tells what to write. Its
        // name or level is copied and the node dropped, except for an element, whose array and
        // index expressions move into the assignment.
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
        // Set whatever the parts are: an assignment must not be run to find out a type, and the
        // flag keeps fold() away from every expression that contains one.
        a->typeUnsafe = true;
        return a;
    }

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
    NodeP makeAndOr(bool isAnd, NodeP l, NodeP r) {
        NodeP n;
        // The types are tested before the operands are moved. Only if both are known to be logical
        // can the check at run time be left out; one unknown side is enough for the generic node.
        if (l->st == VType::Logic && r->st == VType::Logic)
            n = std::make_unique<LogicAndOr>(isAnd, std::move(l), std::move(r));
        else
            n = std::make_unique<GenericAndOr>(isAnd, std::move(l), std::move(r));
        return finishBinary(std::move(n));
    }
    // Sets the flags of a two-child node from its children and folds it.
    NodeP finishBinary(NodeP n) {
        // The node classes have no common base for l and r, so each is tried in turn. A new
        // two-child node has to be added here, or its flags are lost and it is not folded;
        // FieldNumCmp is not listed because makeBinary() sees to it.
        Node* l = nullptr;
        Node* r = nullptr;
        if (auto* x = dynamic_cast<LogicAndOr*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<GenericAndOr*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<GenericBin*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<NumArith*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<TypedCmp*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<TextIn*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<TextJoin*>(n.get())) l = x->l.get(), r = x->r.get();
        else if (auto* x = dynamic_cast<DateArith*>(n.get())) l = x->l.get(), r = x->r.get();
        if (l) inherit(*n, *l);
        if (r) inherit(*n, *r);
        if (l && r && l->constant && r->constant) return fold(std::move(n));
        return n;
    }

    NodeP parseNot() {
        if (isOp("NOT") || isOp("!")) {
            next();
            // Binds more loosely than comparisons: .NOT. a = b negates the whole comparison, since
            // parseRel() is what lies below. Calling itself allows .NOT. .NOT. x.
            NodeP c = parseNot();
            auto n = std::make_unique<GenericNot>(std::move(c));
            inherit(*n, *n->c);
            if (n->c->constant) return fold(std::move(n));
            return n;
        }
        return parseRel();
    }

    static bool relOp(const Token& t, Op& op) {
        if (t.kind != Tok::Op) return false;
        const std::string& s = t.text;
        if (s == "=") op = Op::Eq;
        else if (s == "==") op = Op::ExactEq;
        else if (s == "!=" || s == "<>" || s == "#") op = Op::Ne;
        else if (s == "<") op = Op::Lt;
        else if (s == "<=") op = Op::Le;
        else if (s == ">") op = Op::Gt;
        else if (s == ">=") op = Op::Ge;
        else if (s == "$") op = Op::In;
        else return false;
        return true;
    }

    NodeP parseRel() {
        NodeP l = parseAdd();
        Op op;
        // Comparisons group from the left, so 1 < 2 = .T. compares the logical result of 1 < 2
        // with .T.
        while (relOp(peek(), op)) {
            next();
            NodeP r = parseAdd();
            l = makeBinary(op, std::move(l), std::move(r));
        }
        return l;
    }

    NodeP makeBinary(Op op, NodeP l, NodeP r) {
        VType a = l->st, b = r->st;
        // An operand that may run other code goes to GenericBin, which holds both sides as Values.
        // A typed node may work on a text view, and that could be invalidated by what the other
        // operand runs.
        bool plain = !l->reenters && !r->reenters;
        NodeP n;
        if (plain) {
            bool text = charType(a) && charType(b);
            // Picks a specialised node when the types allow it. Date plus number, date minus
            // number and date minus date have one; number plus date does not and is left to
            // binaryOp(), as are all mixtures that may turn out to be errors.
            switch (op) {
                case Op::Add:
                case Op::Sub:
                    if (a == VType::Num && b == VType::Num) n = std::make_unique<NumArith>(op, std::move(l), std::move(r));
                    else if (text) n = std::make_unique<TextJoin>(op == Op::Sub, std::move(l), std::move(r));
                    else if (a == VType::Date && (b == VType::Num || (op == Op::Sub && b == VType::Date)))
                        n = std::make_unique<DateArith>(op == Op::Sub, std::move(l), std::move(r));
                    break;
                case Op::Mul:
                case Op::Div:
                case Op::Mod:
                case Op::Pow:
                    if (a == VType::Num && b == VType::Num) n = std::make_unique<NumArith>(op, std::move(l), std::move(r));
                    break;
                case Op::In:
                    if (text) n = std::make_unique<TextIn>(std::move(l), std::move(r));
                    break;
                default: {
                    bool same = text || (a == b && (a == VType::Num || a == VType::Date || a == VType::Logic));
                    // A numeric field compared with a constant gets its own node, as in AMOUNT >
                    // 100. Written the other way round, 100 < AMOUNT, it becomes a TypedCmp. The
                    // tests look at l and r before either is moved.
                    if (a == VType::Num && b == VType::Num && r->constant && dynamic_cast<FieldNode*>(l.get()) &&
                        op != Op::In)
                        n = std::make_unique<FieldNumCmp>(op, std::move(l), std::move(r));
                    else if (same) n = std::make_unique<TypedCmp>(op, text ? VType::Char : a, std::move(l), std::move(r));
                    break;
                }
            }
        }
        // No branch above has moved l or r without setting n, so both are still whole here.
        if (!n) n = std::make_unique<GenericBin>(op, std::move(l), std::move(r));
        // Division and powers take SET DECIMALS when run; texts compare under
        // SET EXACT when run: those are not computed ahead.
        bool settingDependent = op == Op::Div || op == Op::Pow ||
                                (op != Op::Add && op != Op::Sub && op != Op::Mul && op != Op::Mod && op != Op::In);
        if (settingDependent) {
            // These nodes get their flags but stay unevaluated even with constant operands. The
            // condition covers every comparison, not just those of texts: 2 * 3 becomes 6 while
            // compiling, but 1 < 2 and 6 / 3 are worked out at each run.
            Node* x = n.get();
            if (auto* g = dynamic_cast<GenericBin*>(x)) inherit(*x, *g->l), inherit(*x, *g->r);
            else if (auto* t = dynamic_cast<TypedCmp*>(x)) inherit(*x, *t->l), inherit(*x, *t->r);
            else if (auto* fc = dynamic_cast<FieldNumCmp*>(x)) inherit(*x, *fc->l), inherit(*x, *fc->r);
            else if (auto* na = dynamic_cast<NumArith*>(x)) inherit(*x, *na->l), inherit(*x, *na->r);
            return n;
        }
        return finishBinary(std::move(n));
    }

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
    NodeP parsePow() {
        NodeP l = parseUnary();
        while (isOp("**") || isOp("^")) {
            // Powers group from the left and signs bind more tightly: 2 ** 3 ** 2 is (2 ** 3) ** 2
            // = 64, and -2 ** 2 is (-2) ** 2 = 4.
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
            if (c->st == VType::Num) n = std::make_unique<NumNeg>(std::move(c));
            else n = std::make_unique<GenericNeg>(std::move(c));
            // The type tells which class was built, so the casts depend on NumNeg being numeric
            // and on GenericNeg leaving st at its default.
            Node* child = n->st == VType::Num ? static_cast<NumNeg*>(n.get())->c.get()
                                              : static_cast<GenericNeg*>(n.get())->c.get();
            inherit(*n, *child);
            // Folding turns -5 into a plain constant, so that AMOUNT > -5 can still use the node
            // for a field against a constant.
            return child->constant ? fold(std::move(n)) : std::move(n);
        }
        if (isOp("+")) {
            // The sign is dropped without a node, so unlike unary minus it does not check that the
            // operand is a number.
            next();
            return parseUnary();
        }
        // Lets .NOT. stand where an operand is expected. It then takes in the whole comparison
        // that follows: a = .NOT. b = c reads as a = (.NOT. (b = c)).
        if (isOp("NOT") || isOp("!")) return parseNot();
        return parsePostfix();
    }
    NodeP parsePostfix() {
        NodeP n = parsePrimary();
        // Further subscripts wrap the node before them, so a[1][2] takes element 2 of element 1.
        // The form a[1, 2] fails at the comma, because one expression is read between the
        // brackets.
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
        // Counts parentheses, call arguments and braces that lie inside each other; Out lowers the
        // count on every way out. Chains like .NOT. .NOT. x or a := b := c recurse without adding
        // to it and are bounded by kMaxTokens alone.
        if (++nesting_ > kMaxNesting) fail("Expression nested too deeply");
        struct Out {
            int& n;
            ~Out() { --n; }
        } out{nesting_};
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
                // Parentheses leave no node behind, just the expression inside. They may hold a
                // list, whose last item is the value.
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

    NodeP parseBrace() {
        size_t start = peek().pos;
        next();
        // A bar straight after the brace makes a block, anything else an array. The lexer has no
        // || operator, so the empty parameter list in {|| x} arrives as two bars.
        if (peek().kind == Tok::Pipe) {
            next();
            std::vector<std::string> params;
            while (peek().kind != Tok::Pipe) {
                if (peek().kind != Tok::Ident) fail("Expected a parameter name");
                params.push_back(normName(next().text));
                if (peek().kind == Tok::Comma) next();
                else if (peek().kind != Tok::Pipe) fail("Expected |");
            }
            next();
            // Marks where the body's own source begins. In {|a| a + 1 } the body runs from offset
            // 5 to the brace at 11 and is kept as "a + 1 ", while the block's text is all 12
            // characters.
            size_t bodyStart = peek().pos;
            // The names must be in place before the body is parsed and gone afterwards, so that
            // they are known inside the braces alone. If the body throws, scopes_ is left as it
            // is, but the parser is then given up anyway.
            scopes_.push_back(params);
            NodeP body;
            if (peek().kind == Tok::RBrace) body = std::make_unique<ConstNode>(Value());
            else body = parseList(Tok::RBrace);
            size_t bodyEnd = peek().pos;
            scopes_.pop_back();
            if (peek().kind != Tok::RBrace) fail("Expected }");
            size_t end = next().end;
            auto unit = std::make_shared<Unit>();
            unit->text = src_.substr(bodyStart, bodyEnd - bodyStart);
            // The unit keeps its text with the outer scopes and its own parameters. Unit::run()
            // compiles from these again, and the levels come out the same only if the scopes are
            // the same.
            unit->scopes = scopes_;
            unit->scopes.push_back(params);
            // The flags go to the unit and not to the BlockNode: making a block runs none of its
            // body, so the literal itself can be used where the body could not.
            unit->typeUnsafe = body->typeUnsafe;
            unit->root = std::shared_ptr<Node>(std::move(body));
            auto b = std::make_unique<BlockNode>();
            b->body = std::move(unit);
            b->params = params.size();
            b->text = src_.substr(start, end - start);
            b->nested = !scopes_.empty();
            return b;
        }
        auto a = std::make_unique<ArrayNode>();
        // An array may be empty and may end in a comma: {1, 2,} has two elements, because the loop
        // ends on the brace before another item is read.
        while (peek().kind != Tok::RBrace) {
            a->items.push_back(parseExpr());
            inherit(*a, *a->items.back());
            if (peek().kind == Tok::Comma) next();
            else if (peek().kind != Tok::RBrace) fail("Expected }");
        }
        next();
        return a;
    }

    // A field of the selected table, or nullptr when it has none by that name.
    NodeP bindField(const std::string& name) {
        // The node is tied to the table as it is now: its area, its field list and the place of
        // the bytes in the record. Nothing is read from the record yet.
        WorkArea& a = currentArea();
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
        n->rec = a.record();
        n->off = d.offset;
        n->len = d.len;
        n->ftype = d.type;
        n->dec = d.dec;
        // The field must lie wholly inside the record, as the node will address its bytes
        // directly. Returning nullptr here, or for a type not listed below, makes the caller build
        // a node that looks the name up when it runs.
        if (!n->rec || d.offset + d.len > a.recordLength()) return nullptr;
        switch (d.type) {
            case 'C': n->st = VType::Char; break;
            case 'N': n->st = VType::Num; break;
            case 'D': n->st = VType::Date; n->len = 8; break;
            case 'L': n->st = VType::Logic; break;
            case 'M': n->st = VType::Memo; break;
            default: return nullptr;
        }
        // A date is read as 8 bytes whatever length the field declares, so a shorter one would
        // reach into the bytes of its neighbour.
        if (d.type == 'D' && d.len < 8) return nullptr;
        if (d.type == 'L' && d.len < 1) return nullptr;
        return n;
    }

    NodeP parseIdent() {
        std::string raw = next().text;
        // The order of the tests below settles what a name means: prefix, call, NIL, block
        // parameter, field, variable. A field thus hides a variable of the same name when
        // compiled, and M->NAME is the way to reach the variable.
        std::string name = normName(raw);
        if (peek().kind == Tok::Arrow) {
            next();
            if (peek().kind != Tok::Ident) fail("Expected a name after ->");
            std::string member = normName(next().text);
            if (name == "M" || name == "MEMVAR" || name == "MEMV" || name == "MEMVA") {
                auto m = std::make_unique<MemvarNode>();
                m->name = member;
                m->forced = true;
                return m;
            }
            if (name == "FIELD" || name == "_FIELD" || name == "FIEL") {
                if (NodeP f = bindField(member)) return f;
                auto a = std::make_unique<AliasFieldNode>();
                a->name = member;
                return a;
            }
            // Any other prefix is taken as an alias without checking that it exists, so a text can
            // be compiled before its table is open.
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
                    // Turns the position from the outside into a distance from the inside. With
                    // scopes {X} and {Y}, X is found at s = 0 and gets level 2 - 1 - 0 = 1, Y gets
                    // level 0, matching the frames that ExprBlock pushes.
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
        while (true) {
            // An argument left out between commas becomes NIL, so f(a,,b) passes three arguments
            // with NIL in the middle.
            if (peek().kind == Tok::Comma || peek().kind == Tok::RParen) args.push_back(std::make_unique<ConstNode>(Value()));
            else args.push_back(parseExpr());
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
        // These become a node and not a call because a call evaluates all its arguments, while
        // here the branch not chosen must not run.
        if (name == "IF" || name == "IIF") {
            if (args.size() < 2 || args.size() > 3) fail("IF needs a condition and two values");
            if (args.size() == 2) args.push_back(std::make_unique<ConstNode>(Value()));
            auto n = std::make_unique<IifNode>();
            n->c = std::move(args[0]);
            n->a = std::move(args[1]);
            n->b = std::move(args[2]);
            inherit(*n, *n->c);
            inherit(*n, *n->a);
            inherit(*n, *n->b);
            // With branches of one type the node can promise that type and sit in typed parents.
            // Two texts of different kinds are promised as Char; for other mixtures st stays at
            // its default and parents check at run time.
            if (n->a->st == n->b->st && n->a->st != VType::Nil) n->st = n->a->st;
            else if (charType(n->a->st) && charType(n->b->st)) n->st = VType::Char;
            // IF(.T., a, b) is compiled to a alone, with the flags of a and not those of the
            // dropped branch. A constant that is not logical keeps the node, so that its error
            // shows when evaluated.
            if (n->c->constant) {
                // The condition is known: only one branch remains.
                if (n->c->st == VType::Logic) return n->c->logic() ? std::move(n->a) : std::move(n->b);
            }
            return n;
        }
        const FunctionEntry* e = findEntry(name);
        if (e && !e->reenters && args.size() == 1 && charType(args[0]->st) && !args[0]->reenters) {
            // Compares the name the function is registered under, not the one written in the text,
            // so whatever findEntry() accepts for it leads to the same node.
            const std::string& d = e->def.name;
            int kind = d == "UPPER" ? TextFn::Upper : d == "LOWER" ? TextFn::Lower
                     : d == "TRIM" || d == "RTRIM" ? TextFn::RTrim : d == "LTRIM" ? TextFn::LTrim
                     : d == "ALLTRIM" ? TextFn::AllTrim : -1;
            if (kind >= 0) {
                auto n = std::make_unique<TextFn>(static_cast<TextFn::Kind>(kind), std::move(args[0]));
                inherit(*n, *n->c);
                return n->c->constant ? fold(std::move(n)) : std::move(n);
            }
        }
        // Must come before the arguments are moved into the call: textCall() takes one out just
        // when it returns a node, so after nullptr the list is still complete.
        if (NodeP t = textCall(e, args)) return t;
        auto c = std::make_unique<CallNode>();
        c->name = name;
        c->entry = e;
        // Stays true for a call without arguments, so there foldable alone decides whether the
        // result is fixed while compiling.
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
        // Blocks and arrays are not announced as a type, so parents treat such a call as unknown
        // and inspect its value when they run.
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
        if (d == "DVB_M" && args.empty()) return std::make_unique<BrowseText>(BrowseText::MemoMark, nullptr, e);
        // A constant argument is left to the general call, which can be folded into a constant.
        if (args.size() == 1 && !args[0]->constant) {
            VType a = args[0]->st;
            if (d == "DVB_S" && a == VType::Num) n = std::make_unique<BrowseText>(BrowseText::Number, std::move(args[0]), e);
            else if (d == "DVB_D" && a == VType::Date) n = std::make_unique<BrowseText>(BrowseText::Date, std::move(args[0]), e);
            else if (d == "DVB_L" && a == VType::Logic) n = std::make_unique<BrowseText>(BrowseText::Logic, std::move(args[0]), e);
            if (n) inherit(*n, *static_cast<BrowseText*>(n.get())->c);
            return n;
        }
        if (d == "PADR" && (args.size() == 2 || args.size() == 3) && charType(args[0]->st) && !args[0]->constant &&
            args[1]->constant && (args.size() == 2 || args[2]->constant)) {
            Value w = args[1]->eval();
            // The width is constant, so it can be evaluated while compiling. One that is no number
            // or is above the limit is left to the function itself to deal with.
            if (!w.isNum() || w.n > static_cast<double>(kMaxText)) return nullptr;
            // A width as the function takes it: whole, at least 0.
            double x = std::trunc(w.n);
            // Written as a negated test so that a NaN gives 0 too, as converting it would be
            // undefined. 10.7 gives a width of 10, and -3 gives 0.
            size_t width = !(x >= 0) ? 0 : static_cast<size_t>(x);
            char fill = ' ';
            if (args.size() == 3) {
                Value f = args[2]->eval();
                // The first byte of the third argument is the fill; if that is empty or no text,
                // blanks are used.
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

    // A reference, not a copy: the text has to outlive the parser. compileUnit() sees to this by
    // moving it into the unit first.
    const std::string& src_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    int nesting_ = 0;
    // Outermost block first, so the back is the innermost. A copy, because parsing pushes and pops
    // here while the unit's own list must stay as it was given.
    std::vector<std::vector<std::string>> scopes_;
};

}  // namespace

// True when the whole text is one block, also inside parentheses, since these leave no node. A
// list that ends in a block does not count.
bool isBlockLiteral(const Unit& u) { return dynamic_cast<const BlockNode*>(u.root.get()) != nullptr; }

// The scopes name the parameters of the blocks around the text, and at run time the frames must be
// stacked to match. A syntax error passes through to the caller and no unit is returned.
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
// Counts the runs of all units together, whereas Unit::depth counts those of one unit and tells
// when its old trees can go.
int g_runDepth = 0;

Value Unit::run() {
    if (g_runDepth >= kMaxRunDepth)
        return raiseBase(EG_COMPLEXITY, "Evaluation nested too deeply", text, false);
    ++g_runDepth;
    ++depth;
    struct Leave {
        Unit& u;
        ~Leave() {
            --g_runDepth;
            // Replaced trees are released when the outermost run of this unit ends, by return or
            // by exception, as no evaluation can be inside them any more.
            if (--u.depth == 0 && !u.retired.empty()) u.retired.clear();
        }
    } leave{*this};
    try {
        return root->eval();
    } catch (Rebind&) {
    }
    // Compiled against the tables open now, and evaluation then starts again from the root. If
    // compiling throws, root has not been touched yet.
    auto fresh = compileUnit(text, scopes);
    if (depth > 1) retired.push_back(root);  // an outer evaluation still runs in it
    root = fresh->root;
    typeUnsafe = fresh->typeUnsafe;
    try {
        return root->eval();
    } catch (Rebind&) {
        // A second Rebind means that compiling again did not bind the name, as with a field of a
        // type that bindField() turns down. Ending in an error here keeps this from going round
        // for ever.
        return raiseBase(EG_NOVAR, "Variable does not exist", text, false);
    }
}

}  // namespace dovrel::ex
