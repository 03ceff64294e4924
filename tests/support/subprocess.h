// Running other programs from tests, and the independent readers of the
// table format that tests compare their results with: python3-dbf and
// dbfread under /usr/bin/python3, Perl XBase under /usr/bin/perl. A peer
// that is not installed is reported as such, for the test to skip it.
#pragma once

#include <string>
#include <vector>

namespace dovrel::test {

inline constexpr const char* kPython3 = "/usr/bin/python3";
inline constexpr const char* kPerl = "/usr/bin/perl";

// Where a program's standard error goes: nowhere, into the output it
// returns (for a failure's message), or to the test's own.
enum class Stderr { Discard, Merge, Keep };

// Runs argv without a shell (argv[0] is the program's full path) and
// returns its standard output. status is its exit status, -1 when it could
// not start or did not exit.
std::string runProgram(const std::vector<std::string>& argv, int& status, Stderr errors = Stderr::Discard);

// Whether argv[0] can be run and argv exits with status 0.
bool programSucceeds(const std::vector<std::string>& argv);

// The path of a script in tests/interop.
std::string interopScript(const std::string& name);

// A peer reader: a program that prints a table in the canonical form of
// tests/interop/read_dbf.py (a "count=N" line, then a line a record).
struct PeerReader {
    const char* name;
    std::vector<std::string> probe;   // exits 0 when the peer is installed
    std::vector<std::string> reader;  // run with the table's path after it
    bool liveFirst;                   // lists live records before deleted ones
};

// "python dbf", "dbfread" and "Perl XBase", in that order.
const std::vector<PeerReader>& peerReaders();

// The peer reader of that name (std::out_of_range for no such name).
const PeerReader& peerReader(const std::string& name);

// Whether the peer is installed; asked once a run.
bool installed(const PeerReader& peer);

// The peer's listing of the table, and its exit status in status.
std::string peerRead(const PeerReader& peer, const std::string& table, int& status);

// The same; the peer's failing to read the table fails the test.
std::string peerRead(const PeerReader& peer, const std::string& table);

}  // namespace dovrel::test
