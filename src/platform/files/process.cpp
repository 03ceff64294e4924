// Process services: environment, memory figures from the operating system,
// the exit status, quitting, the error output and the routine stack.
#include "platform/files/process.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace dovrel {

namespace {

// One entry for each live ProcGuard; the back of the vector is the innermost routine.
struct Frame {
    std::string name;
    int line;
};
// A static inside the function is built on first use, so a guard created during static
// initialisation already finds the stack ready.
std::vector<Frame>& procStack() {
    static std::vector<Frame> s;
    return s;
}
int& exitCode() {
    static int c = 0;
    return c;
}

// A "Key:   123 kB" figure of a /proc file, in K; -1 when absent.
long procFigure(const char* file, const char* key) {
    // The "e" flag closes the file on exec, so a child program does not inherit it.
    std::FILE* f = std::fopen(file, "re");
    if (!f) return -1;
    char line[256];
    size_t klen = std::strlen(key);
    long value = -1;
    while (std::fgets(line, sizeof line, f)) {
        // Requiring the colon right after the key stops a key from matching a longer one that
        // begins alike. strtol then skips the blanks and stops before the unit: "MemFree:   123
        // kB" gives 123.
        if (std::strncmp(line, key, klen) == 0 && line[klen] == ':') {
            value = std::strtol(line + klen + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Keeps the -1 of procFigure out of results and sums: 500 K available with no swap line must give
// 500, not 499.
long orZero(long v) { return v < 0 ? 0 : v; }

// Where an installed prefix keeps the program's data files, seen from the
// program's folder (bin/ and share/dovrel/ unless the build was told
// otherwise).
#ifdef DOVREL_DATA_FROM_PROGRAM
constexpr const char* kDataFromProgram = DOVREL_DATA_FROM_PROGRAM;
#else
constexpr const char* kDataFromProgram = "../share/dovrel";
#endif

// An empty string means that no override is set, which is why setting "" returns to asking the
// system.
std::string& programDirectoryOverride() {
    static std::string dir;
    return dir;
}

// A directory with the wanted name does not count, so the search in programDataFile goes on past
// it.
bool isPlainFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string programDirectory() {
    if (!programDirectoryOverride().empty()) return programDirectoryOverride();
    std::vector<char> buf(4096);
    for (;;) {
        // readlink adds no terminator and cuts a long path without an error. A result that fills
        // the buffer may therefore be cut, and only a shorter one is accepted.
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos) return {};
            // A program directly in the root has its slash at 0; an empty substring would read as
            // "unknown", so "/" is returned.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);  // a longer path than the buffer: try again
    }
}

std::string programDirectory(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // Stored without trailing slashes: "/opt/x//" becomes "/opt/x", while "/" stays.
    programDirectoryOverride() = d;
    return programDirectory();
}

std::string programDataFile(const std::string& name) {
    const std::string program = programDirectory();
    // Unknown: the current folder stands in.
    std::string dir = program.empty() ? std::string("./") : program.back() != '/' ? program + "/" : program;
    // dir ends in a slash by now, so names are appended directly. For "/usr/bin" the second
    // candidate lies under "/usr/bin/../share/dovrel/" by default.
    std::string beside = dir;
    beside.append(name);
    if (isPlainFile(beside)) return beside;
    std::string shared = dir;
    shared.append(kDataFromProgram).append("/").append(name);
    if (isPlainFile(shared)) return shared;
    return beside;
}

std::string GETENV(std::string_view name) {
    std::string n(name);
    // The explicit length 2 puts the NUL into the search set. A name holding one would be cut at
    // c_str() and look up a different variable.
    if (n.empty() || n.find_first_of(std::string("=\0", 2)) != std::string::npos) return {};
    const char* v = std::getenv(n.c_str());
    return v ? std::string(v) : std::string();
}

long MEMORY(int which) {
    switch (which) {
        case 0:
        // Case 0 falls through to here on purpose, as both numbers give the same figure.
        case 1: return orZero(procFigure("/proc/meminfo", "MemAvailable"));
        case 2: return orZero(procFigure("/proc/meminfo", "MemFree"));
        case 3: return orZero(procFigure("/proc/meminfo", "SwapFree"));
        case 4:
            return orZero(procFigure("/proc/meminfo", "MemAvailable")) +
                   orZero(procFigure("/proc/meminfo", "SwapFree"));
        case 101: {
            struct rusage ru;
            if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
            return ru.ru_maxrss;  // already in K on Linux
        }
        case -1: return orZero(procFigure("/proc/self/status", "VmRSS"));
        default: return 0;
    }
}

int ERRORLEVEL() { return exitCode(); }

int ERRORLEVEL(int code) {
    int old = exitCode();
    exitCode() = code;
    // Returning the old code lets a caller put it back later.
    return old;
}

// Throwing unwinds the stack, so live ProcGuards pop their frames and local objects are destroyed
// before the program ends.
void QUIT() { throw QuitRequest{}; }

void OUTERR(std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        // An interrupted write took nothing, so the same bytes are tried again. After a partial
        // write the loop goes on from done: 4 of 10 bytes taken leaves 6.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to report to
        done += static_cast<size_t>(n);
    }
}

std::string PROCNAME(int level) {
    auto& s = procStack();
    if (level < 0 || static_cast<size_t>(level) >= s.size()) return {};
    // Levels count from the back: with three frames, level 0 is index 2 and level 2 is index 0.
    return s[s.size() - 1 - static_cast<size_t>(level)].name;
}

int PROCLINE(int level) {
    auto& s = procStack();
    if (level < 0 || static_cast<size_t>(level) >= s.size()) return 0;
    return s[s.size() - 1 - static_cast<size_t>(level)].line;
}

int procDepth() { return static_cast<int>(procStack().size()); }

// The name is copied into the frame, so the caller's text need not outlive the guard.
ProcGuard::ProcGuard(std::string_view name, int line) { procStack().push_back({std::string(name), line}); }

ProcGuard::~ProcGuard() {
    if (!procStack().empty()) procStack().pop_back();
}

void ProcGuard::line(int line) {
    // The line goes to the innermost frame, whichever guard pushed it, so call this while no later
    // guard is alive.
    if (!procStack().empty()) procStack().back().line = line;
}

}  // namespace dovrel
