// The public face of the expression services: compiling and evaluating
// texts, code blocks from texts, macro substitution, TYPE() and the key
// compiler the index orders use.
#include "platform/expr/expr.h"

#include <cctype>

#include "platform/expr/exprimpl.h"
#include "platform/table/order.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/files/onexit.h"

namespace dovrel {

// Compiles expression text into an ex::Unit, kept behind this holder, and runs it on demand. A
// text that fails to compile comes back as data in a CompileResult, and the caller decides its
// fate: evalExpr and compileBlock raise it, tryEvalExpr hands it back, TYPE turns it into "UE".
// The switches ex::quiet() and ex::probing() are shared with the code that reports errors, so they
// are set only through a scoped guard. installExpressionServices must have run before index orders
// can have their keys compiled here.
class CompiledExpr {
public:
    std::shared_ptr<ex::Unit> unit;
};

namespace {

ErrorObject syntaxErrorObject(const ex::SyntaxError& e, const std::string& text) {
    return baseError(EG_SYNTAX, "Syntax error: " + e.message).operation(text).canSubst();
}

// Raises a syntax error; a number answer stands in for the value.
Value raiseSyntax(ErrorObject err) {
    // Under tryEvalExpr the error must not reach the error block, so it leaves as a Break for that
    // function to catch.
    if (ex::quiet()) throw Break{err};
    ErrorAnswer a = raiseError(err);
    if (a.kind == ErrorAnswer::Value) return Value::num(a.value);
    throw Break{err};
}

// Sets a shared switch for one scope and puts the former value back in the destructor, so leaving
// by an exception restores it too. Because the old value is saved rather than assumed false,
// nested uses such as TYPE inside tryEvalExpr work.
template <class T>
struct Flag {
    T& ref;
    T old;
    Flag(T& r, T v) : ref(r), old(r) { ref = v; }
    ~Flag() { ref = old; }
};

// Runs the unit's body as a block without parameters.
class UnitBlock : public CodeBlock {
public:
    explicit UnitBlock(std::shared_ptr<ex::Unit> u) : unit_(std::move(u)) {}
    // Arguments are ignored, since the text was compiled without parameter names. The unit is
    // shared, so the block stays usable after the CompileResult it came from is gone.
    Value eval(std::span<const Value>) override { return unit_->run(); }
    std::string text() const override { return "{||" + unit_->text + "}"; }

private:
    std::shared_ptr<ex::Unit> unit_;
};

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

CompileResult compileExpr(std::string_view text) {
    CompileResult r;
    std::string src = expandMacros(text);
    try {
        auto e = std::make_shared<CompiledExpr>();
        e->unit = ex::compileUnit(src, {});
        // Set only once compileUnit has returned, so a null expr reliably means failure.
        r.expr = std::move(e);
    } catch (const ex::SyntaxError& se) {
        r.error = syntaxErrorObject(se, src);
    }
    return r;
}

CompileResult compilePureExpr(std::string_view text) {
    CompileResult r;
    std::string src(text);
    try {
        auto e = std::make_shared<CompiledExpr>();
        e->unit = ex::compileUnit(src, {});
        // The unit is refused before it is ever run. expr is left null here, so the result tests
        // false just as it does for a syntax error.
        if (e->unit->typeUnsafe) {
            r.error = baseError(EG_UNSUPPORTED,
                                "Expression would change data or wait for a key (an assignment, INKEY, EVAL or an "
                                "unknown function), so it is not evaluated")
                          .operation(src);
            return r;
        }
        r.expr = std::move(e);
    } catch (const ex::SyntaxError& se) {
        r.error = syntaxErrorObject(se, src);
    }
    return r;
}

Value evalCompiled(CompiledExpr& expr) { return expr.unit->run(); }

const std::string& exprText(const CompiledExpr& expr) { return expr.unit->text; }

Value evalExpr(std::string_view text) {
    CompileResult r = compileExpr(text);
    if (!r) return raiseSyntax(r.error);
    return evalCompiled(*r.expr);
}

// Returns false for anything that ends in Break and leaves out untouched then. Exceptions of other
// types pass through, with quiet() restored by the guard.
bool tryEvalExpr(std::string_view text, Value& out, ErrorObject* err) {
    Flag<bool> q(ex::quiet(), true);
    try {
        CompileResult r = compileExpr(text);
        if (!r) {
            if (err) *err = r.error;
            return false;
        }
        out = evalCompiled(*r.expr);
        return true;
    } catch (const Break& b) {
        if (err) *err = b.error;
        return false;
    }
}

std::shared_ptr<CodeBlock> compileBlock(std::string_view text) {
    CompileResult r = compileExpr(text);
    if (!r) {
        if (ex::quiet()) throw Break{r.error};
        raiseError(r.error);
        return nullptr;
    }
    // Running a block literal does not run its body; it yields the block, which is returned
    // directly so that its parameters work. Wrapping it in a UnitBlock would give a block whose
    // value is another block.
    if (ex::isBlockLiteral(*r.expr->unit)) {
        Value v = evalCompiled(*r.expr);
        if (v.isBlock() && v.block) return v.block;
    }
    return std::make_shared<UnitBlock>(r.expr->unit);
}

std::string expandMacros(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // An "&" counts as a macro only when a letter or underscore follows; otherwise it is
        // copied as an ordinary character.
        if (c != '&' || i + 1 >= text.size() ||
            !(std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_')) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && isNameChar(text[j])) ++j;
        std::string_view name = text.substr(i + 1, j - i - 1);
        Value* v = findMemvar(name);
        if (!v || !v->isChar()) {
            // Without a matching character variable the reference stays as written, "&" included,
            // and a point after it is copied by the next pass.
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        out += v->s;
        // Only one point is swallowed. With COND holding "AGE>5", "&COND..AND. X" becomes
        // "AGE>5.AND. X": the first point closes the name and the second begins the operator.
        if (j < text.size() && text[j] == '.') ++j;  // the macro's closing point
        i = j;
    }
    return out;
}

std::string TYPE(std::string_view text) {
    CompileResult r;
    {
        // Macro texts are read, never changed, by TYPE.
        r = compileExpr(text);
    }
    if (!r) return "UE";
    // Tested before anything runs, because the evaluation below would already carry out the
    // assignment or the wait.
    if (r.expr->unit->typeUnsafe) return "UI";
    Flag<bool> p(ex::probing(), true);
    Flag<bool> q(ex::quiet(), true);
    try {
        Value v = evalCompiled(*r.expr);
        return std::string(1, v.typeLetter());
    } catch (const ex::ProbeFailure& f) {
        // Code 0 in a ProbeFailure marks something the probe would not run, giving "UI"; other
        // codes are ordinary evaluation errors, giving "U".
        return f.gencode == 0 ? "UI" : "U";
    } catch (const Break&) {
        return "U";
    }
}

void installExpressionServices() {
    ex::registerBuiltins();
    setKeyCompiler([](const std::string& text, int area, const std::string& file) -> std::shared_ptr<CodeBlock> {
        // The key must be compiled with its own table selected, so that field names are looked up
        // there. The guard below returns to the former area on every way out, including a Break
        // thrown by raiseError.
        int old = SELECT();
        bool switchArea = area > 0 && area != old && workArea(area) != nullptr;
        if (switchArea) DBSELECTAR(area);
        auto back = onExit([switchArea, old] {
            if (switchArea) DBSELECTAR(old);
        });
        CompileResult r = compilePureExpr(text);
        if (!r) {
            if (!file.empty()) r.error.FILENAME = file;
            raiseError(r.error);
            return nullptr;
        }
        return std::make_shared<UnitBlock>(r.expr->unit);
    });
}

}  // namespace dovrel
