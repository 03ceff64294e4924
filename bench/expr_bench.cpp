// Compiled expressions against hand-written C++ over the one-million-record
// benchmark table.
//
// For each expression one run walks the table three times in natural order:
// moving only (the baseline of movement), moving and testing each record
// with a hand-written function that decodes the same fields from the same
// record buffer, and moving and evaluating the compiled expression. It then
// evaluates each way 64 times on every 1000th record without moving, which
// measures the evaluation alone. Counters (per record, nanoseconds):
//   walk_ns, hand_ns, expr_ns   - whole walks, movement included
//   eval_ratio                  - (expr - walk) / (hand - walk)
//   still_hand_ns, still_expr_ns, still_ratio - evaluation without movement
// Both ways must count the same matching records, or the run is an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string_view>

#include "benchdata.h"
#include "platform/expr/expr.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What a programmer would write by hand for one numeric field.
double handNumber(const char* p, uint32_t len) {
    uint32_t i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool neg = i < len && p[i] == '-';
    if (neg) ++i;
    double x = 0, scale = 0;
    for (; i < len; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            x = x * 10 + (c - '0');
            if (scale) scale *= 10;
        } else if (c == '.' && !scale) {
            scale = 1;
        } else {
            break;
        }
    }
    if (scale > 1) x /= scale;
    return neg ? -x : x;
}

struct Layout {
    uint32_t amount = 0, amountLen = 0, name = 0, city = 0, cityLen = 0;
};

Layout layoutOf(WorkArea& a) {
    Layout l;
    for (const FieldDesc& f : a.fields()) {
        if (f.name == "AMOUNT") l.amount = f.offset, l.amountLen = f.len;
        if (f.name == "NAME") l.name = f.offset;
        if (f.name == "CITY") l.city = f.offset, l.cityLen = f.len;
    }
    return l;
}

bool handAmountName(const char* rec, const Layout& l) {
    return handNumber(rec + l.amount, l.amountLen) > 500 && std::memcmp(rec + l.name, "SM", 2) == 0;
}

bool handUpperCity(const char* rec, const Layout& l) {
    char up[64];
    uint32_t n = l.cityLen < sizeof up ? l.cityLen : sizeof up;
    for (uint32_t i = 0; i < n; ++i) {
        char c = rec[l.city + i];
        up[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    return std::string_view("BERLIN PARIS").find(std::string_view(up, n)) != std::string_view::npos;
}

template <class Test>
double walk(WorkArea& a, Test test, long& hits) {
    auto t = Clock::now();
    hits = 0;
    a.goTop();
    while (!a.eof()) {
        if (test()) ++hits;
        a.skip(1);
    }
    return secondsSince(t);
}

template <class Test>
double still(WorkArea& a, Test test, long& hits) {
    hits = 0;
    double total = 0;
    uint32_t last = a.lastRec();
    for (uint32_t r = 1; r <= last; r += 1000) {
        a.goTo(r);
        auto t = Clock::now();
        for (int k = 0; k < 64; ++k)
            if (test()) ++hits;
        total += secondsSince(t);
    }
    return total;
}

void runExpression(benchmark::State& state, const char* text, bool (*hand)(const char*, const Layout&)) {
    installExpressionServices();
    DBCLOSEALL();
    if (!DBUSEAREA(false, "", bench::benchTable(), "BENCH", false, true)) {
        state.SkipWithError("cannot open the benchmark table");
        return;
    }
    WorkArea& a = currentArea();
    Layout l = layoutOf(a);
    CompileResult c = compileExpr(text);
    if (!c) {
        state.SkipWithError("expression does not compile");
        return;
    }
    CompiledExpr& e = *c.expr;
    const char* rec = a.record();
    double records = static_cast<double>(a.lastRec());
    double walkS = 0, handS = 0, exprS = 0, stillHand = 0, stillExpr = 0;
    long stillN = 0;
    for (auto _ : state) {
        long h0, h1, h2, s1, s2;
        // clang-format off
        walkS = walk(a, [] { return false; }, h0);
        handS = walk(a, [&] { return hand(rec, l); }, h1);
        exprS = walk(a, [&] { return evalCompiled(e).l; }, h2);
        stillHand = still(a, [&] { return hand(rec, l); }, s1);
        stillExpr = still(a, [&] { return evalCompiled(e).l; }, s2);
        // clang-format on
        stillN = static_cast<long>((a.lastRec() + 999) / 1000) * 64;
        if (h1 != h2 || s1 != s2) {
            state.SkipWithError("the expression and the hand-written test disagree");
            break;
        }
        benchmark::DoNotOptimize(h2);
        state.counters["matches"] = static_cast<double>(h2);
    }
    state.counters["walk_ns"] = walkS / records * 1e9;
    state.counters["hand_ns"] = handS / records * 1e9;
    state.counters["expr_ns"] = exprS / records * 1e9;
    double handEval = handS - walkS, exprEval = exprS - walkS;
    state.counters["eval_ratio"] = handEval > 0 ? exprEval / handEval : 0;
    state.counters["still_hand_ns"] = stillHand / static_cast<double>(stillN) * 1e9;
    state.counters["still_expr_ns"] = stillExpr / static_cast<double>(stillN) * 1e9;
    state.counters["still_ratio"] = stillHand > 0 ? stillExpr / stillHand : 0;
    DBCLOSEALL();
}

void BM_ExprAmountAndName(benchmark::State& state) {
    runExpression(state, "AMOUNT > 500 .AND. NAME = \"SM\"", handAmountName);
}
void BM_ExprUpperCityIn(benchmark::State& state) {
    runExpression(state, "UPPER(CITY) $ \"BERLIN PARIS\"", handUpperCity);
}

BENCHMARK(BM_ExprAmountAndName)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExprUpperCityIn)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace dovrel
