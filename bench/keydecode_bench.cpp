// The key decoder on a large paste against a plain byte loop: a paste as
// keys (a terminal without bracketed paste) and a bracketed one.
//
// A fixed-seed stream of typed text, UTF-8 letters, cursor keys and mouse
// reports is decoded in reads of 4 KB, as a terminal delivers a paste; the
// baseline turns the same bytes into key codes one byte each with no
// decoding at all. Counters (nanoseconds per input byte): base_ns,
// decode_ns, decode_ratio; and linear_ratio, the per-byte cost of a stream
// sixteen times longer over that of the short one (1.0 when the decoder
// stays linear however much is pending).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/console/input.h"

namespace dovrel {
namespace {

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

std::string makeStream(size_t bytes) {
    std::mt19937 rng(20261222);
    const char* pieces[] = {"customer ",     "SMITH JOHN ",   "\xc3\xa9", "\xe2\x94\x80", "\x1b[A",   "\x1b[1;5D",
                            "\x1b[<0;10;5M", "\x1b[<0;10;5m", "\r",       "\x1bOP",       "12345.67 "};
    std::string s;
    while (s.size() < bytes) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return s;
}

double decodeNsPerByte(const std::string& in) {
    KeyDecoder d;
    InputEvent ev;
    size_t events = 0;
    auto t = Clock::now();
    for (size_t pos = 0; pos < in.size(); pos += 4096) {
        d.feed(std::string_view(in).substr(pos, 4096), 0);
        while (d.next(ev, 0)) ++events;
    }
    while (d.next(ev, 1000)) ++events;
    benchmark::DoNotOptimize(events);
    return nsSince(t) / static_cast<double>(in.size());
}

void BM_KeyDecoderPaste(benchmark::State& state) {
    const std::string shortIn = makeStream(64 * 1024);
    const std::string longIn = makeStream(16 * 64 * 1024);
    double base = 0, dec = 0, shortNs = 0, longNs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        std::vector<int> keys;
        keys.reserve(longIn.size());
        for (unsigned char c : longIn) keys.push_back(c);
        benchmark::DoNotOptimize(keys.data());
        base += nsSince(t) / static_cast<double>(longIn.size());
        longNs += decodeNsPerByte(longIn);
        shortNs += decodeNsPerByte(shortIn);
    }
    dec = longNs;
    const double n = static_cast<double>(state.iterations());
    state.counters["base_ns"] = base / n;
    state.counters["decode_ns"] = dec / n;
    state.counters["decode_ratio"] = dec / base;
    state.counters["linear_ratio"] = longNs / shortNs;
}
BENCHMARK(BM_KeyDecoderPaste)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same stream as a bracketed paste (one paste event whatever it
// holds), against the same plain byte loop: base_ns, paste_ns, paste_ratio,
// and linear_ratio of a paste sixteen times longer (past the paste limit,
// whose rest is dropped) over the short one.
void BM_KeyDecoderBracketedPaste(benchmark::State& state) {
    const std::string shortIn = "\x1b[200~" + makeStream(64 * 1024) + "\x1b[201~";
    const std::string longIn = "\x1b[200~" + makeStream(16 * 64 * 1024) + "\x1b[201~";
    double base = 0, shortNs = 0, longNs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        std::vector<int> keys;
        keys.reserve(shortIn.size());
        for (unsigned char c : shortIn) keys.push_back(c);
        benchmark::DoNotOptimize(keys.data());
        base += nsSince(t) / static_cast<double>(shortIn.size());
        shortNs += decodeNsPerByte(shortIn);
        longNs += decodeNsPerByte(longIn);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["base_ns"] = base / n;
    state.counters["paste_ns"] = shortNs / n;
    state.counters["paste_ratio"] = shortNs / base;
    state.counters["linear_ratio"] = longNs / shortNs;
}
BENCHMARK(BM_KeyDecoderBracketedPaste)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dovrel
