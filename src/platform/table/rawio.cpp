// The fault-testing hooks of rawio.h.
#include "platform/table/rawio.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dovrel::rawio {

// Decides, for a counted write step, whether it goes ahead, fails with a chosen errno or kills the
// process. The caller has already raised the step counter, so the counter holds the number of the
// step in progress. The first hooked step reads the environment unless a hook was set by call
// before it. Both routes store absolute step numbers, which later steps are compared with.
int64_t g_hook = -2;
int64_t g_writeSteps = 0;

namespace {

int64_t g_killAt = 0;  // the step (in g_writeSteps' numbering) to die before; 0 = none
int64_t g_failAt = 0;  // the first step to fail; 0 = none
int g_failErr = ENOSPC;
bool g_failAlways = true;

// Never gives back -2, so the environment is read at most once; -1 lets later steps skip the
// hooked call.
void updateHook() { g_hook = (g_killAt > 0 || g_failAt > 0) ? 1 : -1; }

// A positive decimal number and nothing else.
bool parseCount(const std::string& s, int64_t& n) {
    // At most 18 digits fit in int64_t, so the sum below cannot overflow.
    if (s.empty() || s.size() > 18) return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n > 0;
}

[[noreturn]] void badValue(const char* name, const char* value) {
    std::fprintf(
        stderr, "dovrel: %s=%s: expected %s\n", name, value,
        std::strcmp(name, "DOVREL_TEST_KILL_AT") == 0 ? "a step number" : "N[:ENOSPC|:EIO][:once|:always]");
    std::_Exit(2);
}

void readEnvironment() {
    // The step that looks at the environment is the first one counted.
    const int64_t base = g_writeSteps - 1;
    if (const char* e = std::getenv("DOVREL_TEST_KILL_AT"); e && *e) {
        int64_t n = 0;
        if (!parseCount(e, n)) badValue("DOVREL_TEST_KILL_AT", e);
        g_killAt = base + n;
    }
    if (const char* e = std::getenv("DOVREL_TEST_FAIL_AT"); e && *e) {
        int64_t n = 0;
        int err = ENOSPC;
        bool always = true;
        if (!parseFailAt(e, n, err, always)) badValue("DOVREL_TEST_FAIL_AT", e);
        g_failAt = base + n;
        g_failErr = err;
        g_failAlways = always;
    }
    updateHook();
}

}  // namespace

// Suffixes may come in either order, each kind once: "3:once:EIO" gives n 3, EIO and always false,
// while "3:" fails on its empty part.
bool parseFailAt(const std::string& text, int64_t& n, int& err, bool& always) {
    err = ENOSPC;
    always = true;
    size_t colon = text.find(':');
    if (!parseCount(text.substr(0, colon), n)) return false;
    bool sawErr = false, sawMode = false;
    while (colon != std::string::npos) {
        size_t next = text.find(':', colon + 1);
        std::string part =
            text.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        if ((part == "ENOSPC" || part == "EIO") && !sawErr) {
            err = part == "EIO" ? EIO : ENOSPC;
            sawErr = true;
        } else if ((part == "once" || part == "always") && !sawMode) {
            always = part == "always";
            sawMode = true;
        } else {
            return false;
        }
        colon = next;
    }
    return true;
}

bool hookedWriteStep() {
    if (g_hook == -2) {
        readEnvironment();
        // With a hook chosen, control falls through so that this very step can be hit.
        if (g_hook == -1) return true;
    }
    const int64_t step = g_writeSteps;
    if (g_killAt > 0 && step == g_killAt) {
        ::kill(::getpid(), SIGKILL);
        // Keeps the step from returning to its caller, and so from touching the file, before the
        // signal ends the process.
        for (;;) ::pause();
    }
    if (g_failAt > 0 && (step == g_failAt || (g_failAlways && step > g_failAt))) {
        errno = g_failErr;
        return false;
    }
    return true;
}

void killAtWriteStep(int64_t n) {
    if (g_hook == -2) g_hook = -1;  // an explicit choice replaces the environment's
    // Counts from the next step: after 5 steps, n = 1 gives 6.
    g_killAt = n > 0 ? g_writeSteps + n : 0;
    updateHook();
}

void failAtWriteStep(int64_t n, int err, bool always) {
    if (g_hook == -2) g_hook = -1;
    g_failAt = n > 0 ? g_writeSteps + n : 0;
    g_failErr = err;
    g_failAlways = always;
    updateHook();
}

int64_t writeSteps() { return g_writeSteps; }

}  // namespace dovrel::rawio
