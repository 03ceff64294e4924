// Inside the expression services: the node tree a text compiles to, the
// evaluation state shared by the nodes (block parameter frames, the TYPE
// probe) and the error helpers.
//
// Node contract:
//   - st is the node's static type: when it is Char, Memo, Num, Date or
//     Logic, eval() always yields that type and the matching typed accessor
//     (str, num, date, logic) may be called instead of eval(); Nil means the
//     type is only known at run time and only eval() may be called.
//   - A view returned by str() stays valid until the same node is evaluated
//     again or the record buffer changes; parents consume it before they
//     evaluate anything that could run arbitrary code. Typed operators are
//     only built over children that cannot run arbitrary code (!reenters),
//     so no view can be overwritten behind a parent's back.
//   - A field node reads its area's record buffer directly and checks on
//     every read that the selected area still holds the table it was bound
//     to; when the layout changed it throws Rebind and the owning unit
//     compiles its text again against the current table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expr/expr.h"

namespace dovrel::ex {

struct Node {
    VType st = VType::Nil;
    bool constant = false;    // value fixed at compile time
    bool reenters = false;    // may run arbitrary code (blocks, unknown functions)
    bool typeUnsafe = false;  // TYPE() must not run it (assignment, INKEY, ...)
    virtual ~Node() = default;
    virtual Value eval() = 0;
    virtual double num() {
        Value v = eval();
        lastDec = v.dec;
        return v.n;
    }
    // Decimals of the number the last num() yielded (st == Num).
    virtual int decs() { return lastDec; }
    int lastDec = 0;
    virtual bool logic() { return eval().l; }
    virtual int32_t date() { return eval().date; }
    virtual std::string_view str() {
        scratch = eval().s;
        return scratch;
    }
    // Appends the text str() would give to out (st is Char or Memo). Text
    // nodes override it to write straight into a parent's buffer, so a
    // chain of joins builds its result once, without a text per operator.
    virtual void appendStr(std::string& out) { out.append(str()); }
    std::string scratch;
};
using NodeP = std::unique_ptr<Node>;

// Thrown by a field node whose table changed shape; caught by the unit.
struct Rebind {};
// Thrown instead of reaching the error block while TYPE() probes.
struct ProbeFailure {
    int gencode;
};

// One compiled text: an expression, or the body of a block literal with its
// parameter names. Block bodies nested in blocks see the outer parameters
// through scopes (innermost last).
struct Unit {
    std::string text;                              // source compiled
    std::vector<std::vector<std::string>> scopes;  // parameter names, outer first
    std::shared_ptr<Node> root;
    // Trees replaced by a rebind, kept alive: an evaluation further up the
    // stack may still be running in one of them.
    std::vector<std::shared_ptr<Node>> retired;
    int depth = 0;  // evaluations of this unit now running
    bool typeUnsafe = false;
    Value run();
};

// Compiles text into a unit with the given parameter scopes. Throws
// SyntaxError on bad text.
struct SyntaxError {
    std::string message;
    std::string near;
};
std::shared_ptr<Unit> compileUnit(std::string text, std::vector<std::vector<std::string>> scopes);
// The whole text is one block literal ({|...| ...}).
bool isBlockLiteral(const Unit& u);

// Parameter frames of the blocks being evaluated (innermost last).
using Frame = std::shared_ptr<std::vector<Value>>;
std::vector<Frame>& frames();

// True while TYPE() probes: errors throw ProbeFailure and nothing may change.
bool& probing();

// The longest text an operator or a function builds; a longer result is a
// "String overflow" (3), never an exhausted memory.
inline constexpr long kMaxText = 1 << 20;

// Raises a BASE error through ERRORBLOCK. Returns the substituted value when
// the handler answers with a number (allowed when canSubst), else throws
// Break. With canDefault, a Default answer returns dflt.
Value raiseBase(int gencode, const std::string& description, const std::string& operation, bool canSubst = true,
                bool canDefault = false, const Value& dflt = Value());

// Name handling: upper case, significant to 10 characters.
std::string normName(std::string_view name);

// The built-in function table (registered on first use).
void registerBuiltins();

// A registry entry: the definition and whether calling it may run code the
// compiler cannot see (blocks, functions registered from outside).
struct FunctionEntry {
    FunctionDef def;
    bool reenters = true;
};
const FunctionEntry* findEntry(std::string_view name);
// Registers a built-in that never runs blocks.
void registerBuiltin(FunctionDef def);

// Generic operators over any values, with the family's errors.
// clang-format off
enum class Op {
    Add, Sub, Mul, Div, Mod, Pow,
    Eq, ExactEq, Ne, Lt, Le, Gt, Ge, In,
};
// clang-format on
Value binaryOp(Op op, const Value& a, const Value& b);
const char* opName(Op op);

// Text comparison under SET EXACT: <0, 0, >0. Without exact, a shorter
// right side compares over its own length (and an empty one equals all).
int compareText(std::string_view a, std::string_view b, bool exact);

}  // namespace dovrel::ex

namespace dovrel::ex {
// True inside tryEvalExpr: expression errors throw Break at once instead of
// reaching the error block.
bool& quiet();
}  // namespace dovrel::ex
