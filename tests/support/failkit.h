// The failure kit: runs a piece of work in a child process whose write
// steps fail from a chosen one on (the table engine's failure hook, as a
// full disk or a lost share would make them fail), and judges what the
// failure left against the state before the work and the state after it.
//
// A state is what every reader of the files sees: the table's count and
// its counted records byte for byte, with each memo field's block number
// replaced by the memo text it leads to (unused memo blocks are nobody's
// concern), and for every index its entries as (key, record) pairs, with
// the tree checker's and the table-against-index check's findings. A
// failure must leave the state before or the state after, whole, with no
// finding and no temporary file of ours; and when it left the state
// before, the user must have been told, naming the file and the reason. A
// change cut short under its redo record is judged as the next open that
// has the table alone leaves it (cutShort, openAlone).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/error.h"
#include "platform/table/ntxfile.h"
#include "platform/table/ntxorder.h"
#include "platform/table/orders.h"
#include "platform/table/rawio.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel::failkit {

struct State {
    bool opened = false;
    uint32_t count = 0;
    std::vector<std::string> records;  // counted records, memo texts in place of block numbers
    std::vector<std::vector<std::pair<std::string, uint32_t>>> indexes;  // sorted entries per index
    std::vector<std::string> findings;  // damage the checkers found, entries missing, errors met reading
    // Entries that navigation passes over (of a record the table does not
    // count, or under a key their record does not have): what a crash, or a
    // failure whose undoing could not be written either, leaves.
    std::vector<std::string> extras;
    bool uncounted = false;  // the file holds records past the header's count (no part of the table)

    bool operator==(const State& o) const {
        return opened == o.opened && count == o.count && records == o.records && indexes == o.indexes;
    }
    bool sound() const { return opened && findings.empty(); }
    bool clean() const { return sound() && extras.empty() && !uncounted; }
    std::string text() const {
        std::string s = opened ? std::to_string(count) + " records" : std::string("not opened");
        for (size_t i = 0; i < indexes.size(); ++i)
            s += ", index " + std::to_string(i + 1) + ": " + std::to_string(indexes[i].size()) + " entries";
        for (size_t i = 0; i < findings.size() && i < 6; ++i) s += "\n    " + findings[i];
        for (size_t i = 0; i < extras.size() && i < 3; ++i) s += "\n    extra: " + extras[i];
        if (uncounted) s += "\n    records past the header's count";
        return s;
    }
};

// Reads the state of table with these indexes, opened shared and
// read-only (an exclusive open would tidy the folder first).
inline State readState(const std::string& table, const std::vector<std::string>& indexes) {
    State st;
    ErrorBlock previous = ERRORBLOCK([&](ErrorObject& e) {
        st.findings.push_back("error " + std::to_string(e.GENCODE) + ": " + e.FILENAME + ": " +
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
    if (!DBUSEAREA(true, "", table, "", true, true)) return st;
    st.opened = true;
    WorkArea& a = currentArea();
    st.count = LASTREC();
    if (a.headerCount() > a.recordsInFile())
        st.findings.push_back("the header counts " + std::to_string(a.headerCount()) +
                              " records, the file holds " + std::to_string(a.recordsInFile()));
    st.uncounted = a.headerCount() < a.recordsInFile();
    for (uint32_t r = 1; r <= st.count; ++r) {
        DBGOTO(r);
        std::string rec(a.record(), a.recordLength());
        std::string logical;
        size_t at = 0;
        for (size_t f = 0; f < a.fields().size(); ++f) {
            const FieldDesc& d = a.fields()[f];
            if (d.type != 'M') continue;
            logical += rec.substr(at, d.offset - at) + "{" + FIELDGET(static_cast<int>(f) + 1).s + "}";
            at = d.offset + d.len;
        }
        st.records.push_back(logical + rec.substr(at));
    }
    for (const std::string& ix : indexes) {
        std::vector<std::pair<std::string, uint32_t>> entries;
        if (!ORDLISTADD(ix)) {
            st.findings.push_back(ix + ": does not open");
            st.indexes.push_back(entries);
            continue;
        }
        auto* order = dynamic_cast<NtxOrder*>(a.orders().back().get());
        try {
            std::vector<NtxEntry> found;
            for (const std::string& p : order->file().check(&found)) st.findings.push_back(ix + ": " + p);
            for (NtxEntry& e : found) entries.push_back({e.key, e.recno});
        } catch (const NtxFailure& f) {
            st.findings.push_back(ix + ": " + f.error.DESCRIPTIO.value_or("unreadable"));
        }
        std::sort(entries.begin(), entries.end());
        st.indexes.push_back(entries);
        for (const std::string& p : verifyOrder(a, static_cast<int>(a.orders().size()))) {
            if (p.find(" in all") != std::string::npos) continue;  // a total of lines already listed
            const bool extra = p.find("more than once") != std::string::npos ||
                               p.find("has key") != std::string::npos ||
                               p.find("does not have") != std::string::npos;
            (extra ? st.extras : st.findings).push_back(ix + ": " + p);
        }
    }
    return st;
}

// What the child told of its run.
struct Outcome {
    bool exited = false;       // ran to its end (not killed, not crashed)
    int messages = 0;          // errors handed to the error block
    bool reasonNamed = false;  // one of them named a file and the failure's reason
    std::string first;         // the first message
};

// Runs work in a child whose write steps fail from the failAt-th on (with
// err; with always every later one too). Every error is answered by its
// default (as a user choosing Cancel would), and counted.
inline Outcome runFailing(int64_t failAt, int err, bool always, const std::function<void()>& work) {
    int fds[2];
    Outcome out;
    if (::pipe(fds) != 0) return out;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Outcome o;
        const std::string reason = std::strerror(err);
        ERRORBLOCK([&](ErrorObject& e) {
            if (e.CANRETRY && (e.GENCODE == EG_LOCK || e.GENCODE == EG_APPENDLOCK)) return ErrorAnswer::retry();
            std::string text = e.FILENAME + ": " + e.DESCRIPTIO.value_or("");
            if (o.messages++ == 0) o.first = text;
            if (!e.FILENAME.empty() && text.find(reason) != std::string::npos) o.reasonNamed = true;
            return ErrorAnswer::byDefault();
        });
        rawio::failAtWriteStep(failAt, err, always);
        work();
        DBCLOSEALL();
        rawio::failAtWriteStep(0);
        std::string msg = std::to_string(o.messages) + " " + (o.reasonNamed ? "1" : "0") + " " + o.first;
        (void)!::write(fds[1], msg.data(), msg.size());
        std::_Exit(0);
    }
    ::close(fds[1]);
    std::string msg;
    char buf[512];
    for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<size_t>(r));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !msg.empty();
    if (out.exited) {
        out.messages = std::atoi(msg.c_str());
        size_t sp = msg.find(' ');
        out.reasonNamed = sp != std::string::npos && msg.compare(sp + 1, 1, "1") == 0;
        out.first = sp != std::string::npos && msg.size() > sp + 3 ? msg.substr(sp + 3) : std::string();
    }
    return out;
}

// Files of our temporary naming in dir.
inline std::vector<std::string> leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.find(".dovrel-") != std::string::npos) found.push_back(n);
    }
    return found;
}

// True when the leftovers hold a redo record: a change of several files
// (pack, zap, insert) that committed before the failure and is finished by
// the next open that has the table alone, before anything reads the table.
inline bool cutShort(const std::vector<std::string>& leftover) {
    const std::string redo = ".dovrel-redo";
    for (const std::string& n : leftover)
        if (n.size() > redo.size() && n.compare(n.size() - redo.size(), redo.size(), redo) == 0) return true;
    return false;
}

// That next open, the disk working again: the table opened alone and closed.
inline void openAlone(const std::string& table) {
    ErrorBlock previous = ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    if (DBUSEAREA(true, "", table, "", false)) DBCLOSEALL();
    ERRORBLOCK(previous);
}

inline void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::copy_file(e.path(), to / e.path().filename());
}

// Rebuilds the indexes of table (exclusive use), as `--reindex` would.
inline bool reindex(const std::string& table, const std::vector<std::string>& indexes) {
    ErrorBlock previous = ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    bool ok = DBUSEAREA(true, "", table, "", false);
    for (size_t i = 0; ok && i < indexes.size(); ++i) ok = ORDLISTADD(indexes[i]);
    ok = ok && ORDLISTREB();
    DBCLOSEALL();
    ERRORBLOCK(previous);
    return ok;
}

// How a failure ended, judged.
enum class Verdict {
    Before,    // the state before, the user told why
    After,     // the state after
    Leftover,  // nothing could be written after the failure, not even its undoing: the
               // records as before or after, no entry missing, only entries navigation
               // passes over (or records past the count), and a rebuild of the indexes
               // gives the state before or after
    Wrong,     // anything else: a partial change
};

struct Judgement {
    Verdict verdict = Verdict::Wrong;
    std::string why;  // for Wrong
};

// perRecord: each counted record may be as before or as after on its own
// (a command over many records); else the whole state is one or the other.
// undoPossible: later writes succeed, so a failure must be undone in full.
// mend: rebuilds the indexes of a copy of the state (for Leftover).
inline Judgement judge(const State& before, const State& after, const State& now, const Outcome& o,
                       const std::vector<std::string>& leftover, bool perRecord, bool undoPossible,
                       const std::function<State()>& mend) {
    Judgement j;
    auto wrong = [&](const std::string& why) {
        j.verdict = Verdict::Wrong;
        j.why = why;
        return j;
    };
    if (!o.exited) return wrong("the work did not end normally");
    if (!now.sound()) return wrong("the files are not sound: " + now.text());
    if (!leftover.empty()) return wrong("left " + leftover.front());
    bool recordsFit = now.records == before.records || now.records == after.records;
    if (perRecord && now.count == before.count && before.count == after.count) {
        recordsFit = true;
        for (uint32_t r = 0; r < now.count; ++r)
            recordsFit = recordsFit && (now.records[r] == before.records[r] || now.records[r] == after.records[r]);
    }
    if (!recordsFit) return wrong("the records are neither as before nor as after: " + now.text());
    const bool told = o.messages > 0 && o.reasonNamed;
    if (o.messages > 0 && !o.reasonNamed)
        return wrong("the message does not name the file and the reason: " + o.first);
    if (now.clean() && now == after) {
        j.verdict = Verdict::After;
        return j;
    }
    if (!told) return wrong("the change was not made in full and nothing told the user: " + now.text());
    if (now.clean() && (now == before || perRecord)) {
        // (A command over many records: each record and its entries as before or as after.)
        j.verdict = Verdict::Before;
        return j;
    }
    if (undoPossible) return wrong("a failure that later writes could have undone left: " + now.text());
    State mended = mend();
    if (!mended.sound() || !mended.extras.empty() || !(mended == before || mended == after || perRecord))
        return wrong("after a rebuild of the indexes: " + mended.text());
    j.verdict = Verdict::Leftover;
    return j;
}

}  // namespace dovrel::failkit
