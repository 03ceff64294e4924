// Fuzz target for the expression compiler and evaluator: any bytes are
// compiled, typed with TYPE(), evaluated quietly and through the error
// block, compiled as an index key from a file is, and made into a block,
// against a small read-only table, set up as the batch commands run (no
// keyboard, no screen). Nothing
// may crash, hang or leak; errors must come back as error objects.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzztemp.h"
#include "platform/console/clock.h"
#include "platform/expr/expr.h"
#include "platform/table/selectedarea.h"
#include "platform/value/valueset.h"

namespace {

using namespace dovrel;

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    // As the batch commands run: no keyboard and no screen, so INKEY(0)
    // must come back as an error. Timed waits pass on a clock that jumps.
    installExpressionServices();
    static ManualClock clock;
    setConsoleClock(&clock);
    std::filesystem::path dir = fuzz::scratchFolder("dovrel-expr-fuzz");
    std::string path = (dir / "fuzz.dbf").string();
    ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    if (DBCREATE(path, {{"NAME", 'C', 12, 0},
                        {"AMOUNT", 'N', 9, 2},
                        {"BORN", 'D', 8, 0},
                        {"OK", 'L', 1, 0},
                        {"NOTES", 'M', 10, 0}}) &&
        DBUSEAREA(false, "", path, "F", false, false)) {
        const char* names[] = {"SMITH", "jones", ""};
        for (int i = 0; i < 3; ++i) {
            DBAPPEND();
            FIELDPUT(1, Value::chr(names[i]));
            FIELDPUT(2, Value::num(i * 250.5 - 100));
            FIELDPUT(3, Value::dateOf(i ? dateFromYmd(1990 + i, i, 10 + i) : 0));
            FIELDPUT(4, Value::logic(i == 1));
            FIELDPUT(5, Value::memo(i == 2 ? "memo text" : ""));
        }
        DBCLOSEARE();
        // Read-only: assignments to fields fail with an error object and
        // the files never grow.
        DBUSEAREA(false, "", path, "F", false, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    resetValueSettings();
    if (!text.empty() && (text[0] & 1)) SETEXACT(true);
    DBGOTO(static_cast<long>(size % 4));
    PrivateScope scope;  // variables the input creates end with it
    scope.declare("COND", Value::chr("AMOUNT > 0 .AND. NAME = 'S'"));
    scope.declare("ARR", Value::array({Value::num(1), Value::chr("x")}));

    std::string t = TYPE(text);
    if (t.empty()) __builtin_trap();

    Value v;
    ErrorObject err;
    if (!tryEvalExpr(text, v, &err) && err.GENCODE == 0) __builtin_trap();

    // A key from a file is either refused or changes nothing when run.
    if (CompileResult pure = compilePureExpr(text)) {
        try {
            evalCompiled(*pure.expr);
        } catch (const Break&) {
        }
    } else if (pure.error.GENCODE != EG_SYNTAX && pure.error.GENCODE != EG_UNSUPPORTED) {
        __builtin_trap();
    }

    try {
        CompileResult r = compileExpr(text);
        if (r) {
            evalCompiled(*r.expr);
            evalCompiled(*r.expr);  // a second run of the same tree
        } else if (r.error.GENCODE != EG_SYNTAX) {
            __builtin_trap();
        }
        if (auto b = compileBlock(text)) {
            Value args[] = {Value::num(1), Value::chr("a")};
            b->eval(args);
        }
    } catch (const Break&) {
    }
    return 0;
}
