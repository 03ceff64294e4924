// Running other programs from tests, and the peer readers.
#include "support/subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "support/testenv.h"

// Starts child programs and collects their output through a pipe, and builds the peer readers on
// top of that. peerReaders() pairs each peer with a probe command and a reading command;
// installed() runs the probe through programSucceeds(), and peerRead() adds the table's path to
// the reading command. Both routes end in runProgram(), which blocks until the child has closed
// its output and exited, and which hands the child this environment.
extern char** environ;

namespace dovrel::test {

std::string runProgram(const std::vector<std::string>& argv, int& status, Stderr errors) {
    status = -1;
    if (argv.empty()) return "";
    int out[2];
    if (pipe(out) != 0) return "";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (errors == Stderr::Discard) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (errors == Stderr::Merge) posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's own write end has to be closed before the loop below: while it is open, read()
    // never reports end of file and the test hangs.
    close(out[1]);
    std::string text;
    if (rc == 0) {
        // The output is drained before waitpid(): a child that writes more than the pipe holds
        // blocks until someone reads, so waiting first could deadlock.
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        int st = 0;
        waitpid(pid, &st, 0);
        // A child ended by a signal has no exit status and gives -1, the same as one that never
        // started.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    close(out[0]);
    return text;
}

bool programSucceeds(const std::vector<std::string>& argv) {
    if (argv.empty() || access(argv[0].c_str(), X_OK) != 0) return false;
    int st;
    runProgram(argv, st);
    return st == 0;
}

std::string interopScript(const std::string& name) { return (sourceDir() / "tests/interop" / name).string(); }

const std::vector<PeerReader>& peerReaders() {
    static const std::vector<PeerReader> p = {
        {"python dbf", {kPython3, "-c", "import dbf"}, {kPython3, interopScript("read_dbf.py"), "dbf"}, false},
        {"dbfread", {kPython3, "-c", "import dbfread"}, {kPython3, interopScript("read_dbf.py"), "dbfread"}, true},
        {"Perl XBase", {kPerl, "-MXBase", "-e", "1"}, {kPerl, interopScript("read_dbf.pl")}, false},
    };
    return p;
}

const PeerReader& peerReader(const std::string& name) {
    for (const PeerReader& p : peerReaders())
        if (name == p.name) return p;
    throw std::out_of_range("no peer reader named " + name);
}

bool installed(const PeerReader& peer) {
    static std::mutex m;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> lock(m);
    auto it = known.find(peer.name);
    // The probe runs with the lock held, so a second thread asking about the same peer waits for
    // the answer instead of starting another probe.
    if (it == known.end()) it = known.emplace(peer.name, programSucceeds(peer.probe)).first;
    return it->second;
}

std::string peerRead(const PeerReader& peer, const std::string& table, int& status) {
    std::vector<std::string> argv = peer.reader;
    argv.push_back(table);
    return runProgram(argv, status);
}

std::string peerRead(const PeerReader& peer, const std::string& table) {
    int st;
    std::string out = peerRead(peer, table, st);
    EXPECT_EQ(st, 0) << peer.name << " failed on " << table;
    return out;
}

}  // namespace dovrel::test
