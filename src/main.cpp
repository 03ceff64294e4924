// Dovrel's entry point: reads the command line, answers --help and
// --version, runs a batch option without the screen, or runs the
// interactive program on the terminal. The exit status is ERRORLEVEL (0
// normally, 1 after the error handler's Quit or for a wrong command line, the
// same usage status the batch commands give).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/terminal.h"
#include "batch/cmdline.h"
#include "shell/eventloop.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace dovrel;
    registerAllBatchOptions();
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine cl = parseCommandLine(args);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "dovrel: %s\n", cl.error.c_str());
        return 1;
    }
    if (cl.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    if (cl.batch) return cl.batch->run(cl.batchArgs);
    return runInteractive([&] { MAIN(cl.words); }, [] { return startTerminal(); });
}
