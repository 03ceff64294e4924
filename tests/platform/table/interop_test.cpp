// Compatibility with independent readers and writers of the format: the
// Python libraries dbf and dbfread and the Perl XBase module (scripts in
// tests/interop/) read what Dovrel wrote exactly as Dovrel reads it, and
// Dovrel reads what they wrote exactly as they do. Each peer that is not
// installed is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "support/subprocess.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::installed;
using test::peerRead;
using test::PeerReader;
using test::peerReaders;
using test::TempDir;

std::string esc(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '\\': r += "\\\\"; break;
            case '|': r += "\\|"; break;
            case '\r': r += "\\r"; break;
            case '\n': r += "\\n"; break;
            default: r += c;
        }
    }
    return r;
}

// The same canonical form as the scripts print, as Dovrel reads the table.
std::string dovrelRead(const std::string& table, bool liveFirst) {
    ErrorLog log;
    EXPECT_TRUE(DBUSEAREA(true, "", table, "", true)) << table;
    const WorkArea& a = currentArea();
    std::string live, deleted;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) {
        std::string line = DELETED() ? "*" : " ";
        for (int i = 1; i <= FCOUNT(); ++i) {
            const FieldDesc& f = a.fields()[i - 1];
            std::string raw(a.record() + f.offset, f.len);
            bool blank = raw.find_first_not_of(' ') == std::string::npos;
            Value v = FIELDGET(i);
            char buf[64];
            std::string text;
            switch (f.type) {
                case 'N':
                    if (!blank) {
                        std::snprintf(buf, sizeof buf, "%.4f", v.n);
                        text = buf;
                    }
                    break;
                case 'D': text = v.date ? dateToDtos(v.date) : ""; break;
                case 'L': text = (raw[0] == ' ' || raw[0] == '?') ? "" : (v.l ? "T" : "F"); break;
                default: {
                    std::string s = v.s;
                    while (!s.empty() && s.back() == ' ') s.pop_back();
                    text = esc(s);
                }
            }
            line += "|" + text;
        }
        (DELETED() && liveFirst ? deleted : live) += line + "\n";
    }
    std::string out = "count=" + std::to_string(LASTREC()) + "\n" + live + deleted;
    DBCLOSEARE();
    EXPECT_TRUE(log.errors.empty());
    return out;
}

std::vector<FieldSpec> peerStructure() {
    return {{"NAME", 'C', 12, 0}, {"QTY", 'N', 6, 0}, {"PRICE", 'N', 10, 2}, {"NEG", 'N', 8, 3},
            {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},  {"NOTES", 'M', 10, 0}};
}

TEST(Interop, TablesDovrelWritesReadTheSameInEveryPeer) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "dovrel.dbf").string();
    ASSERT_TRUE(DBCREATE(path, peerStructure()));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    struct Row {
        std::string name;
        double qty, price, neg;
        int32_t born;
        bool ok;
        std::string memo;
        bool del;
    } rows[] = {
        {"Alice", 1, 12.5, -0.125, dateFromYmd(2024, 2, 29), true, "short memo", false},
        {"\x8e\x99\x9a cp437", 999999, 9999999.99, -99.999, dateFromYmd(1900, 1, 1), false,
         "line one\r\nline two | with \\ and \x81", false},
        {"Deleted", 3, 3.25, 1.5, dateFromYmd(2099, 12, 31), true, std::string(510, 'b'), true},
        {"Zeroes", 0, 0, 0, dateFromYmd(1970, 1, 1), false, std::string(2000, 'c') + "\r\nend", false},
        {"Negative", -99999, -999999.99, -0.001, dateFromYmd(2000, 2, 29), true, std::string(1021, 'd'), false},
    };
    for (const Row& r : rows) {
        DBAPPEND();
        FIELDPUT(1, Value::chr(r.name));
        FIELDPUT(2, Value::num(r.qty));
        FIELDPUT(3, Value::num(r.price));
        FIELDPUT(4, Value::num(r.neg));
        FIELDPUT(5, Value::dateOf(r.born));
        FIELDPUT(6, Value::logic(r.ok));
        FIELDPUT(7, Value::chr(r.memo));
        if (r.del) DBDELETE();
    }
    DBAPPEND();  // a blank record: every field left as appended
    DBGOTO(2);   // and a memo rewritten (its old blocks are left behind)
    FIELDPUT(7, Value::chr("rewritten memo"));
    DBCLOSEARE();
    ASSERT_TRUE(log.errors.empty());

    int tried = 0;
    for (const PeerReader& p : peerReaders()) {
        if (!installed(p)) continue;
        ++tried;
        EXPECT_EQ(peerRead(p, path), dovrelRead(path, p.liveFirst)) << p.name;
    }
    if (tried == 0) GTEST_SKIP() << "no peer reader installed";
}

TEST(Interop, LongCharacterFieldsTravelInTheDecimalsByte) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "long.dbf").string();
    ASSERT_TRUE(DBCREATE(path, {{"BIG", 'C', 300, 0}, {"N", 'N', 3, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    DBAPPEND();
    FIELDPUT(1, Value::chr(std::string(150, 'a') + std::string(149, 'b') + "z"));
    FIELDPUT(2, Value::num(7));
    DBCLOSEARE();
    int tried = 0;
    for (const PeerReader& p : peerReaders()) {
        if (std::string(p.name) == "python dbf" || !installed(p)) continue;  // it reads dBASE III widths only
        ++tried;
        EXPECT_EQ(peerRead(p, path), dovrelRead(path, p.liveFirst)) << p.name;
    }
    if (tried == 0) GTEST_SKIP() << "no peer reader installed";
}

TEST(Interop, TablesPeersWriteReadTheSameInDovrel) {
    struct Writer {
        const char* peer;  // the peer that reads its own output
        std::vector<std::string> argv;
    } writers[] = {
        {"python dbf", {test::kPython3, test::interopScript("write_dbf.py")}},
        {"Perl XBase", {test::kPerl, test::interopScript("write_dbf.pl")}},
    };
    int tried = 0;
    for (const Writer& w : writers) {
        const PeerReader& peer = test::peerReader(w.peer);
        if (!installed(peer)) continue;
        ++tried;
        TempDir dir;
        std::string path = (dir / "peer.dbf").string();
        std::vector<std::string> argv = w.argv;
        argv.push_back(path);
        int st;
        test::runProgram(argv, st);
        ASSERT_EQ(st, 0) << w.peer;
        std::string theirs = peerRead(peer, path);
        EXPECT_EQ(dovrelRead(path, false), theirs) << w.peer;
        EXPECT_NE(theirs.find("*|Deleted|"), std::string::npos) << "the peer wrote the deleted mark";
        // Dovrel can go on writing the peer's table, and the peer reads it.
        {
            ErrorLog log;
            ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
            DBGOTO(1);
            FIELDPUT(7, Value::chr("changed by Dovrel"));
            DBAPPEND();
            FIELDPUT(1, Value::chr("Added"));
            FIELDPUT(7, Value::chr("memo added by Dovrel"));
            DBCLOSEARE();
            EXPECT_TRUE(log.errors.empty());
        }
        std::string after = peerRead(peer, path);
        EXPECT_EQ(dovrelRead(path, false), after) << w.peer;
        EXPECT_NE(after.find("|changed by Dovrel"), std::string::npos) << after;
        EXPECT_NE(after.find(" |Added|"), std::string::npos) << after;
    }
    if (tried == 0) GTEST_SKIP() << "no peer writer installed";
}

TEST(Interop, ATableLeftByAKilledWriterOpensInEveryPeer) {
    TempDir dir;
    std::string path = (dir / "crash.dbf").string();
    {
        ErrorLog log;
        ASSERT_TRUE(DBCREATE(path, peerStructure()));
    }
    pid_t pid = fork();
    if (pid == 0) {
        ErrorLog log;
        if (!DBUSEAREA(true, "", path, "", true)) _exit(1);
        for (int i = 1;; ++i) {
            DBAPPEND();
            FIELDPUT(1, Value::chr("R" + std::to_string(i)));
            FIELDPUT(2, Value::num(i));
            FIELDPUT(7, Value::chr(std::string(static_cast<size_t>(i % 500), 'm')));
            DBUNLOCK();
        }
    }
    for (int waited = 0; waited < 5000 && std::filesystem::file_size(path) < 30000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string dovrel = dovrelRead(path, false);
    int tried = 0;
    for (const PeerReader& p : peerReaders()) {
        if (!installed(p)) continue;
        ++tried;
        std::string got = peerRead(p, path);
        // A writer killed after writing a new record but before counting it
        // in the header leaves that one whole record past the count. The
        // header is the authority (Dovrel and the other peers stop at its
        // count); dbfread reads records to the end of the file, so it may
        // list that one record more, with the values it was written with.
        // Nothing else may differ.
        if (p.liveFirst && got.size() > dovrel.size() && got.compare(0, dovrel.size(), dovrel) == 0) {
            const std::string extra = got.substr(dovrel.size());
            EXPECT_EQ(std::count(extra.begin(), extra.end(), '\n'), 1) << p.name << " lists more past the count";
            EXPECT_EQ(extra.compare(0, 3, " |R"), 0) << p.name << ": " << extra;
            continue;
        }
        EXPECT_EQ(got, dovrel) << p.name;
    }
    if (tried == 0) GTEST_SKIP() << "no peer reader installed";
}

}  // namespace
}  // namespace dovrel
