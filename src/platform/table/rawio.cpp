// The crash-test countdown of rawio.h.
#include "platform/table/rawio.h"

#include <signal.h>

#include <cstdlib>

namespace dovrel::rawio {

int64_t g_killCountdown = -2;
int64_t g_writeSteps = 0;

void firstWriteStep() {
    if (g_killCountdown == -2) {
        const char* e = std::getenv("DOVREL_TEST_KILL_AT");
        long long n = e ? std::atoll(e) : 0;
        g_killCountdown = n > 0 ? n : -1;
        if (g_killCountdown == -1) return;
        // The step that looked at the environment is the first one counted.
    }
    if (g_killCountdown < 0) return;
    if (--g_killCountdown == 0) {
        ::kill(::getpid(), SIGKILL);
        for (;;) ::pause();
    }
}

void killAtWriteStep(int64_t n) { g_killCountdown = n > 0 ? n : -1; }

int64_t writeSteps() { return g_writeSteps; }

}  // namespace dovrel::rawio
