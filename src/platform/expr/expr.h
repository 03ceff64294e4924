// Expression services: xBase expression text compiled once and evaluated
// many times against the selected work area, the private and public
// variables and the built-in functions.
//
// Text forms understood: literals ("..", '..', [..], numbers, .T. .F. .Y.
// .N., NIL, {|a,b| ...} blocks), the operators of the xBase family with its
// precedence, field references (NAME, ALIAS->NAME, FIELD->NAME,
// _FIELD->NAME), variables (NAME, M->NAME, MEMVAR->NAME), assignment (:=)
// to fields and variables, function calls and "&" macro substitution:
// before compiling, "&NAME" (optionally closed by ".") is replaced by the
// text of the character variable NAME, so "{|| &cond .AND. x}" compiles the
// condition's text. Names are case-insensitive and significant to 10
// characters; a function name of four or more letters that is not itself
// registered stands for the one registered name it begins (SUBS, Dtoc).
//
// Guarantees:
//   - a compiled expression re-reads nothing of its text when evaluated;
//     fields are read straight from the record buffer, constant parts are
//     computed once, and operators, comparisons and UPPER/LOWER/TRIM over
//     fields and constants allocate nothing once warmed up; a chain of text
//     "+" over fields, PADR to a constant width and the browse's column
//     functions is built in one buffer, each part written in place;
//   - a compiled expression follows the table open in the selected area: it
//     re-binds itself when that area's table or structure changes;
//   - every runtime failure becomes an ErrorObject (subsystem "BASE") handed
//     to ERRORBLOCK where it happens; a number answer becomes the failed
//     operation's result, otherwise the evaluation is abandoned with Break;
//   - TYPE() never changes data, variables or the record pointer, and never
//     reaches the error block.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/error.h"
#include "platform/value/value.h"

namespace dovrel {

// ---------------------------------------------------------------- compiling

class CompiledExpr;  // opaque; see compileExpr
using ExprPtr = std::shared_ptr<CompiledExpr>;

struct CompileResult {
    ExprPtr expr;       // null when the text does not compile
    ErrorObject error;  // the syntax error (GENCODE 7) when expr is null
    explicit operator bool() const { return expr != nullptr; }
};

// Compiles text (after "&" substitution). Does not raise the error; the
// caller decides what to show.
CompileResult compileExpr(std::string_view text);
// Compiles text that came from a file (an index key): no "&" substitution,
// and an expression that could change anything or wait (an assignment, a
// key read, a block evaluation, a function registered from outside or not
// known) is refused with error 30 naming what it does. Evaluating the result
// reads fields, variables and the built-in functions, and changes nothing.
CompileResult compilePureExpr(std::string_view text);

// Evaluates a compiled expression against the selected area. Runtime errors
// go to ERRORBLOCK; an unanswered one throws Break.
Value evalCompiled(CompiledExpr& expr);
// The text the expression was compiled from (after substitution).
const std::string& exprText(const CompiledExpr& expr);

// Compiles and evaluates text. A syntax error is raised like a runtime one.
Value evalExpr(std::string_view text);
// Same, but reports a failure (syntax or runtime) instead of raising it:
// returns false and fills *err when err is given. Errors of the expression
// itself never reach the error block; a table operation it runs (storing a
// field) still reports its own failures there.
bool tryEvalExpr(std::string_view text, Value& out, ErrorObject* err = nullptr);

// A code block from text. "{|a,b| ...}" gives that block; any other text
// gives a block without parameters whose value is the text's value. Returns
// nullptr after raising the syntax error through ERRORBLOCK.
std::shared_ptr<CodeBlock> compileBlock(std::string_view text);

// Replaces every "&NAME" / "&NAME." whose NAME is a visible character
// variable by that variable's text (once; the result is not scanned again).
std::string expandMacros(std::string_view text);

// TYPE(text): the type letter of the text's value ("C" "N" "D" "L" "M" "A"
// "B" "U"), "U" when it cannot be evaluated, "UE" for a syntax error, "UI"
// when knowing it would mean running something TYPE must not run (a user
// function, INKEY, an assignment, a block evaluation).
std::string TYPE(std::string_view text);

// Installs the services others reach through hooks: the key compiler of
// the index orders (which compiles every key as compilePureExpr does).
// Safe to call more than once.
void installExpressionServices();

// ---------------------------------------------------------------- variables
//
// Private variables belong to the routine that declares them: a
// PrivateScope object declares them and releases them when it is destroyed,
// uncovering any older variable of the same name. Public variables live
// until released. The newest visible variable of a name is the one read and
// assigned. References returned stay valid until the variable is released.

class PrivateScope {
public:
    PrivateScope();
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;

    // Declares NAME private to this scope (hiding an older one) with value v;
    // declaring it again in the same scope just assigns v.
    Value& declare(std::string_view name, Value v = Value());

private:
    size_t mark_;
};

// Declares a public variable (initially .F., as the family does, unless v is
// given). An existing public of that name is kept and assigned v when given.
Value& declarePublic(std::string_view name, std::optional<Value> v = std::nullopt);
// Releases the public variable NAME; false when there is none.
bool releasePublic(std::string_view name);

// The visible variable NAME, nullptr when none.
Value* findMemvar(std::string_view name);
bool memvarExists(std::string_view name);
// The variable's value; raises "no variable" (14) when none is visible.
Value memvarGet(std::string_view name);
// Assigns the visible variable NAME; when none is visible a private is
// created in the innermost PrivateScope (a public when there is no scope).
Value& memvarPut(std::string_view name, Value v);

// ---------------------------------------------------------------- functions

using BuiltinFn = std::function<Value(std::span<const Value> args)>;

struct FunctionDef {
    std::string name;  // upper case, up to 10 characters
    int minArgs = 0;
    int maxArgs = 255;  // more arguments are an argument error
    // TYPE() may run it (it changes nothing and does not wait).
    bool safeForType = true;
    // Same arguments always give the same result, so a call with constant
    // arguments is computed once when the text is compiled.
    bool foldable = false;
    // The type every call yields, Nil when it varies.
    VType result = VType::Nil;
    BuiltinFn fn;
};

// Registers (or replaces) a function callable from expressions.
void registerFunction(FunctionDef def);
// The function of that name (or a unique registered name it abbreviates,
// at least four letters); nullptr when none.
const FunctionDef* findFunction(std::string_view name);

// Raises an argument error (1) for function `name` through ERRORBLOCK and
// returns the substituted value when the handler gives one (else throws
// Break). For use by registered functions.
Value argError(std::string_view name);

}  // namespace dovrel
