// Process services: environment, memory figures, exit status, quitting,
// the error output and the routine stack behind PROCNAME/PROCLINE.
#pragma once

#include <string>
#include <string_view>

namespace dovrel {

// The value of an environment variable, "" when it is not set.
std::string GETENV(std::string_view name);

// The folder of the running program ("/usr/local/bin"), without a trailing
// "/"; "" when the system cannot tell. Setting it (a test's or an
// embedder's choice) replaces the answer for the rest of the run; setting
// "" goes back to asking the system.
std::string programDirectory();
std::string programDirectory(const std::string& dir);

// The path of one of the program's own data files (the help texts): the
// first of <program folder>/name and <program folder>/../share/dovrel/name
// (the data folder of the installed prefix, as the build was configured)
// that is a file, so the build folder and an installed prefix both work.
// When neither exists, the first candidate (which then fails to open).
std::string programDataFile(const std::string& name);

// Memory figures in K, from the operating system:
//   0   available memory (MemAvailable of /proc/meminfo),
//   1   the largest block: the same figure,
//   2   free memory (MemFree),
//   3   free swap (SwapFree),
//   4   available memory and free swap together,
//   101 the process's peak resident size (getrusage),
//   -1  the process's current resident size (VmRSS of /proc/self/status),
//   other numbers 0. A figure that cannot be read is 0.
long MEMORY(int which);

// The exit status the program returns; setting returns the old one.
int ERRORLEVEL();
int ERRORLEVEL(int code);

// Thrown to end the program; main catches it, restores the terminal,
// writes `message` (when not empty) to the error output and exits with the
// ERRORLEVEL() in force (or `status` when it is not negative).
struct QuitRequest {
    int status = -1;
    std::string message;
};
// The family's QUIT: throws QuitRequest{}.
[[noreturn]] void QUIT();

// Writes text to the error output (unbuffered), unchanged.
void OUTERR(std::string_view text);

// The routine stack. Command routines push their name with a ProcGuard;
// PROCNAME(0) is the innermost routine, PROCNAME(1) its caller ... ""
// beyond the outermost. PROCLINE gives the line the guard last noted.
std::string PROCNAME(int level = 0);
int PROCLINE(int level = 0);
int procDepth();

class ProcGuard {
public:
    explicit ProcGuard(std::string_view name, int line = 0);
    ~ProcGuard();
    ProcGuard(const ProcGuard&) = delete;
    ProcGuard& operator=(const ProcGuard&) = delete;
    // Notes the line the routine is at now.
    void line(int line);
};

}  // namespace dovrel
