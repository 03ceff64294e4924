// Text viewer cost on a gigabyte file: Ctrl-PgDn, then 100 PgUp, as the
// viewer runs them (the cursor sent to the area's edge first), against the
// baseline of reading the same bytes (from the top row reached to the end
// of the file) with plain reads of the viewer's line length, measured in
// the same iterations.
//
// The file is sparse: a gigabyte hole (one line of zero bytes, cut into
// rows of 512) followed by a megabyte of text lines, so PgUp pages through
// real lines at the end of a file too large to read whole. Counter "ratio"
// = time of the viewer's moves / time of the plain reads; a viewer that
// read more than the rows it shows, or that walked the file from its start,
// would show a large ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "benchdata.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/files/fileio.h"
#include "views/dviewtxt.h"

namespace dovrel {
namespace {

constexpr int64_t kFileSize = int64_t{1} << 30;
constexpr int64_t kTextSize = int64_t{1} << 20;
constexpr int kLineLen = 512;

// The gigabyte file, made once per run.
std::string bigFile() {
    static const std::string path = [] {
        const std::string p = bench::scratchDir("textview") + "/big.txt";
        const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0) return std::string();
        std::string text;
        for (int i = 0; static_cast<int64_t>(text.size()) < kTextSize; ++i)
            text += "line " + std::to_string(i) + " of the text at the end of a large file\n";
        text.resize(static_cast<size_t>(kTextSize));
        text.back() = '\n';
        const bool ok =
            ::ftruncate(fd, kFileSize - kTextSize) == 0 &&
            ::pwrite(fd, text.data(), text.size(), kFileSize - kTextSize) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return ok ? p : std::string();
    }();
    return path;
}

using Clock = std::chrono::steady_clock;

void BM_TextViewBottomThen100PageUp(benchmark::State& state) {
    const std::string path = bigFile();
    if (path.empty()) {
        state.SkipWithError("the gigabyte file could not be made");
        return;
    }
    auto session = startHeadless(25);
    SETCOLOR("W+/B");
    const int handle = FOPEN(path, kFoRead);
    const int fd = ::open(path.c_str(), O_RDONLY);
    dViewTXT view(5, 4, 20, 73, handle);
    view.StatusBlock = [](std::optional<int>) {};
    view.MaxLineLen = kLineLen;
    view.Activate();

    double viewNs = 0, baseNs = 0;
    int64_t bytes = 0;
    char buf[kLineLen];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        view.End();
        view.GoBottom();
        for (int i = 0; i < 100; ++i) {
            view.Home();
            view.PageUp();
        }
        const auto t1 = Clock::now();
        // The same bytes, top row to the end of the file, in plain reads.
        int64_t at = view.FilePos();
        while (at < kFileSize) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n <= 0) break;
            benchmark::DoNotOptimize(buf[0]);
            at += n;
        }
        const auto t2 = Clock::now();
        bytes += kFileSize - view.FilePos();
        viewNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        view.GoTop();
    }
    ::close(fd);
    FCLOSE(handle);
    state.counters["ratio"] = baseNs > 0 ? viewNs / baseNs : 0;
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TextViewBottomThen100PageUp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dovrel
