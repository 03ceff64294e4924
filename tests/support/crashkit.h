// The crash kit: a table with three indexes and a memo field whose every
// record carries a check value, a writer that appends, edits, deletes and
// stores memos on it in shared use, and the checks that judge what a crash
// left: every counted record whole (its check value matches, none blank),
// every index sound as a tree, no record missing from an index (extra
// entries are the only stale state allowed), and navigation through each
// index reaching every record exactly once. Used by the crash-safety tests
// (a kill before each chosen write step) and by the long crash run.
//
// A child process does the work: runKilled() forks, sets the kill countdown
// of the table engine and runs the given work; the parent waits.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/error.h"
#include "platform/table/ntxorder.h"
#include "platform/table/orders.h"
#include "platform/table/rawio.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel::crashkit {

inline const char* const kIndexes[3] = {"BYID.NTX", "BYNAME.NTX", "BYLEN.NTX"};
inline const char* const kKeys[3] = {"ID", "NAME", "STR(NLEN, 4) + LEFT(NAME, 3)"};

inline std::string tablePath(const std::filesystem::path& dir) { return (dir / "T.DBF").string(); }
inline std::string indexPath(const std::filesystem::path& dir, int i) { return (dir / kIndexes[i]).string(); }

inline std::string checkValue(long id, const std::string& name, const std::string& memo) {
    uint32_t h = 2166136261u;
    auto mix = [&](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 16777619u;
    };
    mix(std::to_string(id));
    mix(name);
    mix(memo);
    char b[16];
    std::snprintf(b, sizeof b, "%08X", h);
    return b;
}

inline std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Gives the current record new values: a name of 1..30 letters, a memo of
// up to 3,000 bytes (none in one case of four) and the check value.
inline void fillRecord(long id, std::mt19937& rng) {
    std::string name;
    int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) name += static_cast<char>('A' + rng() % 26);
    std::string memo;
    int m = (rng() % 4 == 0) ? 0 : static_cast<int>(rng() % 3000);
    for (int i = 0; i < m; ++i) memo += static_cast<char>('a' + rng() % 26);
    FIELDPUT(1, Value::num(static_cast<double>(id)));
    FIELDPUT(2, Value::chr(name));
    FIELDPUT(3, Value::num(static_cast<double>(n)));
    FIELDPUT(5, Value::chr(memo));
    FIELDPUT(4, Value::chr(checkValue(id, name, memo)));
}

inline void quietErrors() {
    ERRORBLOCK([](ErrorObject& e) {
        if (e.CANRETRY && (e.GENCODE == EG_LOCK || e.GENCODE == EG_APPENDLOCK)) return ErrorAnswer::retry();
        return ErrorAnswer::byDefault();
    });
}

// Makes T.DBF with `records` records and the three indexes; false on failure.
inline bool makeTable(const std::filesystem::path& dir, int records, unsigned seed = 1) {
    std::vector<FieldSpec> fs = {
        {"ID", 'N', 8, 0}, {"NAME", 'C', 30, 0}, {"NLEN", 'N', 4, 0}, {"CHK", 'C', 8, 0}, {"NOTES", 'M', 10, 0}};
    if (!DBCREATE(tablePath(dir), fs) || !DBUSEAREA(true, "", tablePath(dir), "", false)) return false;
    std::mt19937 rng(seed);
    for (long i = 1; i <= records; ++i) {
        DBAPPEND();
        fillRecord(i, rng);
    }
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok = ok && ORDCREATE(indexPath(dir, i), "", kKeys[i]);
    DBCLOSEARE();
    return ok;
}

// Opens the table shared with its three indexes, natural order.
inline bool openShared(const std::filesystem::path& dir) {
    if (!DBUSEAREA(true, "", tablePath(dir), "", true)) return false;
    for (int i = 0; i < 3; ++i)
        if (!ORDLISTADD(indexPath(dir, i))) return false;
    ORDSETFOCU(0);
    return true;
}

// `ops` changes as users make them (ops < 0: until killed): three in ten
// append a record, one in eight of the rest deletes one, the others edit a
// record (recalling it when deleted), each under its lock. When appendLog
// is a descriptor, the number of every appended record goes to it once
// DBUNLOCK has returned (the append is then done for its user).
inline void writer(const std::filesystem::path& dir, unsigned seed, long ops, int appendLog = -1) {
    std::mt19937 rng(seed);
    if (!openShared(dir)) return;
    for (long done = 0; ops < 0 || done < ops; ++done) {
        uint32_t n = LASTREC();
        if (rng() % 10 < 3 || n == 0) {
            DBAPPEND();
            if (NETERR()) continue;
            uint32_t added = RECNO();
            fillRecord(static_cast<long>(added), rng);
            DBUNLOCK();
            if (appendLog >= 0) (void)!::write(appendLog, &added, sizeof added);
        } else {
            uint32_t r = 1 + rng() % n;
            DBGOTO(r);
            if (!RLOCK()) continue;
            if (rng() % 8 == 0) {
                DBDELETE();
            } else {
                if (DELETED()) DBRECALL();
                fillRecord(static_cast<long>(r), rng);
            }
            DBUNLOCK();
        }
    }
    DBCLOSEALL();
}

// Runs work in a child process that kills itself just before its killAt-th
// write step (0: never). True when the child was killed; false when it ran
// to the end.
inline bool runKilled(int64_t killAt, const std::function<void()>& work) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        quietErrors();
        rawio::killAtWriteStep(killAt);
        work();
        DBCLOSEALL();
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The write steps work takes when it runs to the end (counted in a child).
inline int64_t countSteps(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        quietErrors();
        int64_t before = rawio::writeSteps();
        work();
        DBCLOSEALL();
        int64_t steps = rawio::writeSteps() - before;
        (void)!::write(fds[1], &steps, sizeof steps);
        std::_Exit(0);
    }
    ::close(fds[1]);
    int64_t steps = 0;
    if (::read(fds[0], &steps, sizeof steps) != sizeof steps) steps = 0;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return steps;
}

struct Report {
    uint32_t records = 0;
    long blank = 0;       // counted records with nothing in them
    long damaged = 0;     // counted records whose check value does not match
    long structural = 0;  // index damage other than extra entries
    long missing = 0;     // records without their entry in an index
    long extra = 0;       // entries of records the table does not count, or under an old key
    long navigation = 0;  // records a walk through an index did not reach exactly once
    bool opened = false;
    std::vector<std::string> first;  // a few of the problems, as sentences

    bool sound() const { return opened && !blank && !damaged && !structural && !missing && !navigation; }
    bool clean() const { return sound() && !extra; }
    std::string text() const {
        std::string s = "records " + std::to_string(records) + ", blank " + std::to_string(blank) + ", damaged " +
                        std::to_string(damaged) + ", structural " + std::to_string(structural) + ", missing " +
                        std::to_string(missing) + ", extra " + std::to_string(extra) + ", navigation " +
                        std::to_string(navigation);
        for (const auto& f : first) s += "\n  " + f;
        return s;
    }
};

// Judges the table and its indexes as a crash left them; a blank record
// numbered blankAllowed (the one an insert puts in place) is not a fault.
inline Report check(const std::filesystem::path& dir, uint32_t blankAllowed = 0) {
    Report rep;
    ErrorBlock previous = ERRORBLOCK([&](ErrorObject& e) {
        if (rep.first.size() < 5)
            rep.first.push_back("error " + std::to_string(e.GENCODE) + ": " + e.FILENAME + ": " +
                                e.DESCRIPTIO.value_or(""));
        return ErrorAnswer::byDefault();
    });
    struct Restore {
        ErrorBlock& p;
        ~Restore() {
            DBCLOSEALL();
            ERRORBLOCK(p);
        }
    } restore{previous};
    if (!DBUSEAREA(true, "", tablePath(dir), "", true, true)) return rep;
    rep.opened = true;
    rep.records = LASTREC();
    for (uint32_t r = 1; r <= rep.records; ++r) {
        DBGOTO(r);
        std::string bytes(currentArea().record(), currentArea().recordLength());
        if (bytes.find_first_not_of(" *") == std::string::npos) {
            if (r != blankAllowed || bytes[0] != ' ') ++rep.blank;
            continue;
        }
        // The number a record was written under is part of its check value
        // (a pack gives records new numbers, so it is not compared with r).
        long id = static_cast<long>(FIELDGET(1).n);
        std::string name = rtrim(FIELDGET(2).s), memo = FIELDGET(5).s;
        if (rtrim(FIELDGET(4).s) != checkValue(id, name, memo)) {
            ++rep.damaged;
            if (rep.first.size() < 5) rep.first.push_back("record " + std::to_string(r) + " is damaged");
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!ORDLISTADD(indexPath(dir, i))) {
            ++rep.structural;
            continue;
        }
        auto* order = dynamic_cast<NtxOrder*>(currentArea().orders().back().get());
        std::vector<std::string> tree;
        try {
            tree = order->file().check();
        } catch (const NtxFailure& f) {
            tree.push_back(f.error.DESCRIPTIO.value_or("unreadable"));
        }
        rep.structural += static_cast<long>(tree.size());
        for (auto& t : tree)
            if (rep.first.size() < 5) rep.first.push_back(std::string(kIndexes[i]) + ": " + t);
        for (const std::string& p : verifyOrder(currentArea(), i + 1)) {
            if (p.find(" in all") != std::string::npos) continue;  // a total of lines already counted
            bool isMissing = p.find("missing from the index") != std::string::npos;
            bool isExtra = p.find("more than once") != std::string::npos ||
                           p.find("has key") != std::string::npos || p.find("does not have") != std::string::npos;
            if (isMissing)
                ++rep.missing;
            else if (isExtra)
                ++rep.extra;
            else if (tree.empty())
                ++rep.structural;
            if (!isExtra && rep.first.size() < 5) rep.first.push_back(std::string(kIndexes[i]) + ": " + p);
        }
        // A walk in key order reaches each record once, passing over extras.
        ORDSETFOCU(i + 1);
        std::vector<int> seen(rep.records + 1, 0);
        uint64_t steps = 0;
        for (DBGOTOP(); !DBEOF() && steps <= 2ull * rep.records + 10; DBSKIP()) {
            ++steps;
            if (RECNO() <= rep.records) ++seen[RECNO()];
        }
        for (uint32_t r = 1; r <= rep.records; ++r)
            if (seen[r] != 1) {
                ++rep.navigation;
                if (rep.first.size() < 5)
                    rep.first.push_back(std::string(kIndexes[i]) + ": a walk reached record " + std::to_string(r) +
                                        " " + std::to_string(seen[r]) + " times");
            }
        ORDSETFOCU(0);
    }
    return rep;
}

// Rebuilds the three indexes (the table taken exclusively, which also
// removes what killed runs left beside the files); false on failure.
inline bool mend(const std::filesystem::path& dir) {
    quietErrors();
    bool ok = DBUSEAREA(true, "", tablePath(dir), "", false);
    for (int i = 0; ok && i < 3; ++i) ok = ORDLISTADD(indexPath(dir, i));
    ok = ok && ORDLISTREB();
    DBCLOSEALL();
    return ok;
}

// Files of our temporary naming in dir.
inline std::vector<std::string> leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.find(".dovrel-") != std::string::npos || n.find(".packing") != std::string::npos) found.push_back(n);
    }
    return found;
}

inline void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::copy_file(e.path(), to / e.path().filename());
}

}  // namespace dovrel::crashkit
