// Index orders of a work area: the ORD* functions, navigation and seeking in
// key order on real files, upkeep through appends, key changes, deletes,
// packs and zaps (checked by the verifier after every step), damage and
// two processes changing keys at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "platform/table/movesnapshot.h"
#include "platform/table/ntxbuilder.h"
#include "platform/table/ntxfile.h"
#include "platform/table/ntxorder.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::makeTable;
using test::TempDir;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<uint32_t> walkOrder() {
    std::vector<uint32_t> out;
    for (DBGOTOP(); !DBEOF(); DBSKIP(1)) out.push_back(RECNO());
    return out;
}

std::vector<std::string> verifyAll() { return verifyOrders(currentArea()); }

// The files of the indexes found out of step since the last look.
std::vector<std::string> outOfStepPaths() {
    std::vector<std::string> paths;
    for (const OutOfStep& o : takeOutOfStep()) paths.push_back(o.path);
    return paths;
}

// ---------------------------------------------------------------- real files

TEST(OrdersReal, SeekAndSkipOnIndexesOfOtherPrograms) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    ErrorLog log;
    TempDir dir;
    for (const char* f :
         {"test2.dbf", "test2.dbt", "test2las.ntx", "test2age.ntx", "test2hir.ntx", "test2mar.ntx"})
        test::copyReal(std::string("oohg-samples/") + f, dir.path());
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "test2.dbf").string(), "TEST2", false));
    for (const char* f : {"test2las.ntx", "test2age.ntx", "test2hir.ntx", "test2mar.ntx"})
        ASSERT_TRUE(ORDLISTADD((dir / f).string())) << f;
    ASSERT_EQ(currentArea().orders().size(), 4u);
    EXPECT_EQ(ORDSETFOCU(), 1);
    EXPECT_EQ(ORDKEY(), "TEST2->LAST");
    EXPECT_EQ(ORDKEY(2), "TEST2->AGE");
    EXPECT_EQ(ORDKEY(9), "");

    struct Case {
        int order;
        Value key;
        bool found;
        uint32_t recno;  // 0 = end of file
        // clang-format off
    } cases[] = {
        {1, Value::chr("Abbott"), true, 76}, {1, Value::chr("Zeal"), true, 52}, {1, Value::chr("Zz"), false, 0},
        {1, Value::chr("Abb"), true, 76},    {1, Value::chr(""), true, 76},     {2, Value::num(23), true, 10},
        {2, Value::num(99), true, 94},       {2, Value::num(100), false, 0},    {2, Value::num(10), false, 0},
        {3, Value::dateOf(dateFromYmd(1981, 5, 30)), true, 27},
        {3, Value::dateOf(dateFromYmd(1995, 12, 18)), true, 30},
        {3, Value::dateOf(dateFromYmd(1999, 1, 1)), false, 0},
        {4, Value::logic(false), true, 3},
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(c.order);
        ORDSETFOCU(c.order);
        EXPECT_EQ(DBSEEK(c.key), c.found);
        EXPECT_EQ(FOUND(), c.found);
        if (c.recno) {
            EXPECT_EQ(RECNO(), c.recno);
            EXPECT_FALSE(DBEOF());
        } else {
            EXPECT_TRUE(DBEOF());
            EXPECT_FALSE(BOF());
            EXPECT_EQ(RECNO(), LASTREC() + 1);
        }
    }
    // A numeric seek lands on a record holding that value.
    ORDSETFOCU(2);
    ASSERT_TRUE(DBSEEK(Value::num(44)));
    EXPECT_EQ(FIELDGET(FIELDPOS("AGE")).n, 44);
    ORDSETFOCU(4);
    ASSERT_TRUE(DBSEEK(Value::logic(true)));
    EXPECT_TRUE(FIELDGET(FIELDPOS("MARRIED")).l);
    DBSKIP(-1);
    EXPECT_FALSE(FIELDGET(FIELDPOS("MARRIED")).l);

    // Each order walks every record once, keys ascending; both ways agree.
    for (int o = 1; o <= 4; ++o) {
        ORDSETFOCU(o);
        auto fwd = walkOrder();
        ASSERT_EQ(fwd.size(), 99u) << o;
        std::vector<uint32_t> back;
        for (DBGOBOTTOM(); !BOF(); DBSKIP(-1)) back.push_back(RECNO());
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, fwd) << o;
        EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    }
    // The ends: from the phantom record one step back is the last key, and
    // a step back from the first key sets BOF and stays there.
    ORDSETFOCU(1);
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 52u);
    DBSKIP(1);
    EXPECT_TRUE(DBEOF());
    DBSKIP(-1);
    EXPECT_EQ(RECNO(), 52u);
    DBGOTOP();
    DBSKIP(-1);
    EXPECT_TRUE(BOF());
    EXPECT_EQ(RECNO(), 76u);
    // Natural order.
    EXPECT_EQ(ORDSETFOCU(0), 1);
    DBGOTOP();
    EXPECT_EQ(RECNO(), 1u);
    EXPECT_TRUE(log.errors.empty()) << log.errors.front().DESCRIPTIO.value_or("");
}

TEST(OrdersReal, CompilerFilesWithAliasKeysStayRightThroughEdits) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    ErrorLog log;
    TempDir dir;
    test::copyReal("dbd-xbase/ntx-char.dbf", dir.path());
    test::copyReal("dbd-xbase/ntx-char.ntx", dir.path());
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "ntx-char.dbf").string(), "NTX_CHAR", false));
    ASSERT_TRUE(ORDLISTADD((dir / "ntx-char").string()));  // extension added
    DBGOTOP();
    EXPECT_EQ(RECNO(), 4u);
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 68u);
    EXPECT_TRUE(DBSEEK(Value::chr("9w")));
    // Edits on the compiler's pages: change keys, append, delete.
    for (uint32_t r = 1; r <= 68; r += 5) {
        DBGOTO(r);
        FIELDPUT(1, Value::chr("X" + std::to_string(r)));
    }
    DBAPPEND();
    FIELDPUT(1, Value::chr("0first"));
    DBCOMMIT();
    DBGOTO(10);
    DBDELETE();
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    DBGOTOP();
    EXPECT_EQ(RECNO(), 69u);
    EXPECT_TRUE(DBSEEK(Value::chr("X11")));
    EXPECT_EQ(RECNO(), 11u);
    EXPECT_TRUE(DBSEEK(Value::chr(rtrim(FIELDGET(1).s))));
    ASSERT_TRUE(DBSEEK(Value::chr("X")));
    DBGOTO(10);
    std::string tenKey = rtrim(FIELDGET(1).s);
    EXPECT_TRUE(DBSEEK(Value::chr(tenKey)));  // deleted records stay indexed
    EXPECT_TRUE(DELETED());
    DBCLOSEARE();
    // The file written is still read by a fresh open and passes the checker.
    auto f = NtxFile::open((dir / "ntx-char.ntx").string(), false, true);
    EXPECT_EQ(f->check(), std::vector<std::string>{});
    EXPECT_TRUE(log.errors.empty());
}

// ---------------------------------------------------------------- functions

class OrdersSmall : public ::testing::Test {
protected:
    void SetUp() override {
        makeTable(path_, {"delta", "alpha", "charlie", "bravo", "alpha", "echo"});
        ASSERT_TRUE(DBUSEAREA(true, "", path_, "SMALL", false));
    }
    ErrorLog log_;
    TempDir dir_;
    std::string path_ = (dir_ / "small.dbf").string();
};

TEST_F(OrdersSmall, CreateAddFocusAndClose) {
    EXPECT_EQ(ORDBAGEXT(), ".NTX");
    EXPECT_FALSE(ORDLISTADD(""));  // an empty name adds nothing
    EXPECT_FALSE(ORDLISTADD("   "));
    EXPECT_TRUE(currentArea().orders().empty());
    EXPECT_TRUE(log_.errors.empty());

    ASSERT_TRUE(ORDCREATE((dir_ / "byname").string(), "", "NAME"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "byname.ntx"));
    EXPECT_EQ(RECNO(), 2u);                                             // on the first record in key order
    EXPECT_EQ(walkOrder(), (std::vector<uint32_t>{2, 5, 4, 3, 1, 6}));  // equal keys by record
    ASSERT_TRUE(ORDCREATE((dir_ / "BYAMT.NTX").string(), "", "SMALL->AMOUNT"));
    ASSERT_EQ(currentArea().orders().size(), 1u);  // creating closed the other
    EXPECT_EQ(ORDKEY(), "SMALL->AMOUNT");
    ASSERT_TRUE(ORDLISTADD((dir_ / "byname.ntx").string()));
    EXPECT_EQ(ORDSETFOCU(), 1);
    EXPECT_EQ(ORDKEY(2), "NAME");
    EXPECT_EQ(walkOrder(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ORDSETFOCU(2), 1);
    EXPECT_EQ(walkOrder(), (std::vector<uint32_t>{2, 5, 4, 3, 1, 6}));
    EXPECT_EQ(ORDSETFOCU(7), 2);  // out of range: natural order
    EXPECT_EQ(ORDSETFOCU(), 0);
    ORDLISTCLE();
    EXPECT_TRUE(currentArea().orders().empty());
    EXPECT_EQ(ORDKEY(), "");
    EXPECT_TRUE(log_.errors.empty());
}

TEST_F(OrdersSmall, CreateReplacesAnExistingFile) {
    ASSERT_TRUE(ORDCREATE((dir_ / "x.ntx").string(), "", "NAME"));
    ORDLISTCLE();
    ASSERT_TRUE(ORDCREATE((dir_ / "x.ntx").string(), "", "AMOUNT"));
    ORDLISTCLE();
    std::string key;
    ASSERT_TRUE(readNtxKeyExpression((dir_ / "x.ntx").string(), key));
    EXPECT_EQ(key, "AMOUNT");
    ASSERT_TRUE(ORDLISTADD((dir_ / "x.ntx").string()));
    EXPECT_EQ(currentArea().controllingOrder()->keyType(), 'N');
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
}

TEST_F(OrdersSmall, SeekRulesAndErrors) {
    EXPECT_FALSE(DBSEEK(Value::chr("alpha")));
    EXPECT_EQ(log_.lastCode(), EG_NOORDER);
    ASSERT_TRUE(ORDCREATE((dir_ / "n.ntx").string(), "", "NAME"));
    struct Case {
        const char* sought;
        bool soft;
        bool found;
        uint32_t recno;
    } cases[] = {
        {"alpha", false, true, 2},      {"al", false, true, 2},
        {"c", false, true, 3},          {"b", false, true, 4},
        {"zulu", false, false, 7},      {"bz", false, false, 7},
        {"bz", true, false, 3},         {"zulu", true, false, 7},
        {"alpha     ", false, true, 2}, {"alpha      x", false, false, 7},
    };
    for (auto& c : cases) {
        EXPECT_EQ(DBSEEK(Value::chr(c.sought), c.soft), c.found) << c.sought;
        EXPECT_EQ(RECNO(), c.recno) << c.sought;
        EXPECT_EQ(DBEOF(), c.recno == 7) << c.sought;
    }
    size_t before = log_.errors.size();
    EXPECT_FALSE(DBSEEK(Value::num(3)));  // a number on a character key
    ASSERT_EQ(log_.errors.size(), before + 1);
    EXPECT_EQ(log_.lastCode(), EG_DATATYPE);

    ASSERT_TRUE(ORDCREATE((dir_ / "a.ntx").string(), "", "AMOUNT"));
    EXPECT_TRUE(DBSEEK(Value::num(4)));
    EXPECT_EQ(RECNO(), 4u);
    EXPECT_FALSE(DBSEEK(Value::num(4.5)));
    EXPECT_FALSE(DBSEEK(Value::num(4.5), true));  // soft: on the next key, not found
    EXPECT_EQ(RECNO(), 5u);
    EXPECT_FALSE(DBEOF());
}

TEST_F(OrdersSmall, MissingDamagedAndForeignIndexFilesAreRefused) {
    EXPECT_FALSE(ORDLISTADD((dir_ / "nothere.ntx").string()));
    ASSERT_FALSE(log_.errors.empty());
    EXPECT_EQ(log_.errors.back().GENCODE, EG_OPEN);
    EXPECT_EQ(log_.errors.back().OSCODE, kOsFileNotFound);

    test::writeFile(dir_ / "short.ntx", std::string(300, '\0'));
    EXPECT_FALSE(ORDLISTADD((dir_ / "short.ntx").string()));
    EXPECT_EQ(log_.errors.back().GENCODE, EG_CORRUPTION);
    EXPECT_EQ(log_.errors.back().SUBSYSTEM.value_or(""), "DBFNTX");
    EXPECT_NE(log_.errors.back().FILENAME.find("short.ntx"), std::string::npos);

    // An index whose key names a field this table lacks cannot be evaluated
    // here (no expression services in this program).
    NtxBuilder b(5);
    b.sort();
    NtxFile::create((dir_ / "other.ntx").string(), "NOSUCH", 0, b, false);
    EXPECT_FALSE(ORDLISTADD((dir_ / "other.ntx").string()));
    EXPECT_TRUE(currentArea().orders().empty());
}

TEST_F(OrdersSmall, RefusedRequests) {
    ASSERT_TRUE(ORDCREATE((dir_ / "n.ntx").string(), "", "NAME"));
    size_t before = log_.errors.size();
    // The same file twice would index every change twice.
    EXPECT_FALSE(ORDLISTADD((dir_ / "N.NTX").string()));
    EXPECT_EQ(currentArea().orders().size(), 1u);
    EXPECT_EQ(log_.lastCode(), EG_OPEN);
    EXPECT_FALSE(ORDCREATE((dir_ / "u.ntx").string(), "", "NAME", nullptr, true));
    EXPECT_EQ(log_.lastCode(), EG_UNSUPPORTED);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "u.ntx"));
    EXPECT_EQ(log_.errors.size(), before + 2);
    // A memo-free key naming no field cannot be evaluated without the
    // expression services, and says so.
    EXPECT_FALSE(ORDCREATE((dir_ / "e.ntx").string(), "", "UPPER(NAME)"));
    EXPECT_EQ(log_.lastCode(), EG_NOFUNC);
    DBCLOSEALL();
    EXPECT_FALSE(ORDLISTADD((dir_ / "n.ntx").string()));
    EXPECT_EQ(log_.lastCode(), EG_NOTABLE);
}

TEST_F(OrdersSmall, VerifyingFilesOnTheirOwn) {
    ASSERT_TRUE(ORDCREATE((dir_ / "n.ntx").string(), "", "NAME"));
    DBCLOSEALL();
    std::string table = path_;
    EXPECT_EQ(verifyIndexFile(table, (dir_ / "n.ntx").string()), std::vector<std::string>{});
    auto missing = verifyIndexFile(table, (dir_ / "gone.ntx").string());
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("gone.ntx"), std::string::npos) << missing[0];
    std::string bytes = test::readFile(dir_ / "n.ntx");
    bytes[1024] = 100;  // the root claims more keys than a page holds
    test::writeFile(dir_ / "bad.ntx", bytes);
    auto damaged = verifyIndexFile(table, (dir_ / "bad.ntx").string());
    ASSERT_FALSE(damaged.empty());
    EXPECT_NE(damaged[0].find("Corruption detected: page 1024 holds more keys"), std::string::npos) << damaged[0];
    // An index of the same table after records changed behind its back.
    ASSERT_TRUE(DBUSEAREA(true, "", table, "", false));
    DBGOTO(3);
    FIELDPUT(1, Value::chr("zulu"));
    DBCLOSEALL();
    auto stale = verifyIndexFile(table, (dir_ / "n.ntx").string());
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_NE(stale[0].find("record 3 has key"), std::string::npos) << stale[0];
    EXPECT_TRUE(log_.errors.empty());  // nothing reached the user's error block
    EXPECT_FALSE(currentArea().used());
}

TEST_F(OrdersSmall, RebuildMendsAnIndexLeftBehind) {
    ASSERT_TRUE(ORDCREATE((dir_ / "n.ntx").string(), "", "NAME"));
    ORDLISTCLE();
    // Changed while the index was closed: it no longer matches.
    DBGOTO(1);
    FIELDPUT(1, Value::chr("aaron"));
    DBAPPEND();
    FIELDPUT(1, Value::chr("zed"));
    DBCOMMIT();
    ASSERT_TRUE(ORDLISTADD((dir_ / "n.ntx").string()));
    auto problems = verifyAll();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("record 1 has key \"delta     \" in the index but \"aaron     \""),
              std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("record 7 is missing"), std::string::npos) << problems[1];
    int seen = 0;
    setOrderProgress([&](uint64_t done, uint64_t total) {
        EXPECT_LE(done, total);
        ++seen;
    });
    ASSERT_TRUE(ORDLISTREB());
    setOrderProgress({});
    EXPECT_GT(seen, 0);
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    EXPECT_EQ(RECNO(), 1u);  // "aaron" is first now
}

// ---------------------------------------------------------------- upkeep

// A long random run of appends, key changes, deletes, recalls, packs and
// zaps on a table with a character, a numeric (decimals, negatives) and a
// date index; every index is verified after every step.
TEST(OrdersUpkeep, RandomChangesKeepEveryIndexRight) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "up.dbf").string();
    ASSERT_TRUE(
        DBCREATE(path, {{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 7, 2}, {"BORN", 'D', 8, 0}, {"X", 'C', 3, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "UP", false));
    for (const char* k : {"NAME", "AMOUNT", "BORN"}) {
        ASSERT_TRUE(ORDCREATE((dir / k).string(), "", k));
        ORDLISTCLE();
    }
    for (const char* k : {"NAME", "AMOUNT", "BORN"}) ASSERT_TRUE(ORDLISTADD((dir / k).string()));
    std::mt19937 rng(77);
    auto randomName = [&] {
        return std::string(1, static_cast<char>('A' + rng() % 6)) + std::to_string(rng() % 4);
    };
    auto randomAmount = [&] { return static_cast<double>(static_cast<int>(rng() % 40001) - 20000) / 100.0; };
    auto randomDate = [&] {
        return rng() % 10 == 0 ? 0
                               : dateFromYmd(1950 + static_cast<int>(rng() % 60), 1 + rng() % 12, 1 + rng() % 28);
    };
    auto fill = [&] {
        FIELDPUT(1, Value::chr(randomName()));
        FIELDPUT(2, Value::num(randomAmount()));
        FIELDPUT(3, Value::dateOf(randomDate()));
    };
    for (int i = 0; i < 300; ++i) {  // two-level trees from the start
        DBAPPEND();
        fill();
    }
    for (int step = 0; step < 1200; ++step) {
        uint32_t n = LASTREC();
        unsigned what = rng() % 100;
        std::string did;
        if (what < 35 || n < 5) {
            DBAPPEND();
            fill();
            did = "append";
        } else if (what < 70) {
            DBGOTO(1 + rng() % n);
            int field = 1 + static_cast<int>(rng() % 4);
            if (field == 1) FIELDPUT(1, Value::chr(randomName()));
            if (field == 2) FIELDPUT(2, Value::num(randomAmount()));
            if (field == 3) FIELDPUT(3, Value::dateOf(randomDate()));
            if (field == 4) FIELDPUT(4, Value::chr("zz"));  // not a key field
            did = "change field " + std::to_string(field);
        } else if (what < 85) {
            DBGOTO(1 + rng() % n);
            DELETED() ? DBRECALL() : DBDELETE();
            did = "delete or recall";
        } else if (what < 92) {
            // Walk in the controlling order while changing the key under the pointer.
            ORDSETFOCU(1 + static_cast<int>(rng() % 3));
            DBGOTOP();
            for (int i = 0; i < 5 && !DBEOF(); ++i) {
                FIELDPUT(1, Value::chr(randomName()));
                FIELDPUT(2, Value::num(randomAmount()));
                DBSKIP(1);
            }
            ORDSETFOCU(1);
            did = "edit while skipping";
        } else if (what < 99) {
            DBPACK();
            did = "pack";
        } else {
            DBZAP();
            did = "zap";
        }
        DBCOMMIT();
        auto problems = verifyAll();
        ASSERT_EQ(problems, std::vector<std::string>{}) << "step " << step << ": " << did;
    }
    ASSERT_TRUE(log.errors.empty()) << log.errors.front().DESCRIPTIO.value_or("");
    // The controlling orders walk their keys in order.
    for (int o = 1; o <= 3; ++o) {
        ORDSETFOCU(o);
        std::vector<Value> keys;
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) keys.push_back(FIELDGET(o));
        EXPECT_EQ(keys.size(), LASTREC());
        for (size_t i = 1; i < keys.size(); ++i) {
            if (o == 1) {
                EXPECT_LE(keys[i - 1].s, keys[i].s);
            } else if (o == 2) {
                EXPECT_LE(keys[i - 1].n, keys[i].n);
            } else {
                EXPECT_LE(keys[i - 1].date, keys[i].date);
            }
        }
    }
}

// Two processes change keys and append under their locks at the same time;
// the index is sound and complete afterwards.
TEST(OrdersShared, TwoProcessesChangingKeys) {
    TempDir dir;
    std::string path = (dir / "sh.dbf").string();
    std::string index = (dir / "sh.ntx").string();
    {
        ErrorLog log;
        std::vector<std::string> names;
        for (int i = 0; i < 200; ++i) names.push_back("N" + std::to_string(i % 37));
        makeTable(path, names);
        ASSERT_TRUE(DBUSEAREA(true, "", path, "SH", false));
        ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
        DBCLOSEALL();
    }
    auto worker = [&](int id) {
        ErrorLog log;
        if (!DBUSEAREA(true, "", path, "SH", true)) _exit(10);
        if (!ORDLISTADD(index)) _exit(11);
        std::mt19937 rng(static_cast<unsigned>(id));
        int edits = 0;
        for (int i = 0; i < 150; ++i) {
            if (i % 10 == 0) {
                // Every other append comes after moving in the same
                // snapshot: the change must end the index's hold first.
                std::optional<MoveSnapshot> snapshot;
                if (i % 20 == 0) {
                    snapshot.emplace();
                    DBGOTOP();
                    DBSKIP(2);
                }
                // The other process may hold the append lock this instant:
                // retry as the commands do after "Retry (Y/N)".
                for (int tries = 0; tries < 200; ++tries) {
                    DBAPPEND();
                    if (!NETERR()) break;
                    usleep(1000);
                }
                if (NETERR()) _exit(14);
                FIELDPUT(1, Value::chr("P" + std::to_string(id) + "-" + std::to_string(i)));
                DBUNLOCK();
                continue;
            }
            // Each process edits its own half of the records.
            DBGOTO(1 + static_cast<long>(id + 2 * (rng() % 100)));
            if (!RLOCK()) continue;
            FIELDPUT(1, Value::chr("K" + std::to_string(rng() % 50)));
            DBUNLOCK();
            ++edits;
            if (i % 7 == 0) {
                // A key's movement, as the browse makes it: the index stays
                // locked for the snapshot, the other process waits.
                MoveSnapshot snapshot;
                DBSEEK(Value::chr("K"));
                DBSKIP(3);
                DBGOBOTTOM();
                DBSKIP(-2);
            }
        }
        DBCLOSEALL();
        // Locks on its own half never conflict: most edits must have run.
        if (edits < 100) _exit(13);
        // A refused append lock is reported (and answered by NETERR); any
        // other error is a fault.
        for (const ErrorObject& e : log.errors)
            if (e.GENCODE != EG_APPENDLOCK) _exit(12);
        _exit(0);
    };
    pid_t kids[2];
    for (int id = 0; id < 2; ++id) {
        kids[id] = fork();
        ASSERT_GE(kids[id], 0);
        if (kids[id] == 0) worker(id);
    }
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ErrorLog log;
    ASSERT_TRUE(DBUSEAREA(true, "", path, "SH", false));
    ASSERT_TRUE(ORDLISTADD(index));
    EXPECT_EQ(LASTREC(), 230u);
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    // Every appended key is found through the index.
    for (int id = 0; id < 2; ++id)
        for (int i = 0; i < 150; i += 10) {
            std::string key = "P" + std::to_string(id) + "-" + std::to_string(i);
            EXPECT_TRUE(DBSEEK(Value::chr(key))) << key;
        }
}

// Within a move snapshot the index is read under one lock, held until the
// snapshot ends: another process's change waits for it, then goes in, and
// the next snapshot sees it.
TEST(OrdersShared, AMoveSnapshotHoldsTheIndexUntilItEnds) {
    TempDir dir;
    std::string path = (dir / "hold.dbf").string();
    std::string index = (dir / "hold.ntx").string();
    {
        ErrorLog log;
        makeTable(path, {"B", "C", "D"});
        ASSERT_TRUE(DBUSEAREA(true, "", path, "H", false));
        ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
        DBCLOSEALL();
    }
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        ErrorLog log;
        char c;
        if (!DBUSEAREA(true, "", path, "H", true) || !ORDLISTADD(index)) _exit(10);
        if (read(go[0], &c, 1) != 1) _exit(11);
        DBAPPEND();
        if (NETERR()) _exit(12);
        FIELDPUT(1, Value::chr("A"));
        DBUNLOCK();
        DBCLOSEALL();
        if (!log.errors.empty()) _exit(13);
        _exit(write(done[1], "x", 1) == 1 ? 0 : 14);
    }
    ErrorLog log;
    ASSERT_TRUE(DBUSEAREA(true, "", path, "H", true));
    ASSERT_TRUE(ORDLISTADD(index));
    {
        MoveSnapshot snapshot;
        DBGOTOP();
        EXPECT_EQ(rtrim(FIELDGET(1).s), "B");
        ASSERT_EQ(write(go[1], "x", 1), 1);
        pollfd p{done[0], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 300), 0) << "the other process changed the index during the snapshot";
        DBSKIP(1);
        DBGOTOP();
        EXPECT_EQ(rtrim(FIELDGET(1).s), "B");
    }
    char c;
    EXPECT_EQ(read(done[0], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Past the tenth of a second a table's count is trusted for.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    {
        MoveSnapshot snapshot;
        DBGOTOP();
        EXPECT_EQ(rtrim(FIELDGET(1).s), "A");
        EXPECT_EQ(walkOrder().size(), 4u);
    }
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    EXPECT_TRUE(log.errors.empty());
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
}

// Past the sort budget a build sorts in runs on disk and merges them: the
// file is the same, byte for byte, as the one sorted in memory, for keys
// tied over their first eight bytes and for runs of equal keys (whose
// records keep their order across the runs), and no run file is left.
TEST(OrdersBuild, ABuildBeyondItsSortBudgetMergesRunsIntoTheSameFile) {
    TempDir dir;
    std::string path = (dir / "big.dbf").string();
    std::vector<std::string> names;
    std::mt19937 rng(5);
    for (int i = 0; i < 6000; ++i) names.push_back("SAMEPREF" + std::to_string(rng() % 700));
    ErrorLog log;
    makeTable(path, names);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "B", false));
    const uint64_t budget = ntxSortBudget();
    ASSERT_TRUE(ORDCREATE((dir / "mem.ntx").string(), "", "NAME"));
    setNtxSortBudget(64 * 1024);  // a run of about two thousand keys
    ASSERT_TRUE(ORDCREATE((dir / "runs.ntx").string(), "", "NAME"));
    ASSERT_TRUE(ORDCREATE((dir / "amount.ntx").string(), "", "AMOUNT"));
    setNtxSortBudget(budget);
    EXPECT_EQ(test::readFile(dir / "runs.ntx"), test::readFile(dir / "mem.ntx"));
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().find("dovrel-") != std::string::npos) left.push_back(e.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    // A numeric key through the runs: a sound index in key order.
    ORDSETFOCU(1);
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 6000u);
    EXPECT_TRUE(log.errors.empty());
}

// A long run of reads (an export, a search) holds the index for a few
// milliseconds at a time: a writer in another process gets in within the
// hold limit (not at the run's end), and its change shows in the run once
// the hold was renewed, and at the next keystroke.
TEST(OrdersShared, ARunOfReadsLetsAWriterInWithinItsHoldLimit) {
    TempDir dir;
    std::string path = (dir / "run.dbf").string();
    std::string index = (dir / "run.ntx").string();
    {
        ErrorLog log;
        std::vector<std::string> names;
        for (int i = 0; i < 3000; ++i) names.push_back("N" + std::to_string(100000 + i * 7 % 3000));
        makeTable(path, names);
        ASSERT_TRUE(DBUSEAREA(true, "", path, "R", false));
        ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
        DBCLOSEALL();
    }
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        ErrorLog log;
        char c;
        if (!DBUSEAREA(true, "", path, "R", true) || !ORDLISTADD(index)) _exit(10);
        if (read(go[0], &c, 1) != 1) _exit(11);
        // Well inside the reader's run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto t = std::chrono::steady_clock::now();
        DBAPPEND();
        if (NETERR()) _exit(12);
        FIELDPUT(1, Value::chr("A"));
        DBUNLOCK();
        int32_t waited = static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
        DBCLOSEALL();
        if (!log.errors.empty()) _exit(13);
        _exit(write(done[1], &waited, sizeof waited) == sizeof waited ? 0 : 14);
    }
    ErrorLog log;
    ASSERT_TRUE(DBUSEAREA(true, "", path, "R", true));
    ASSERT_TRUE(ORDLISTADD(index));
    int32_t waited = -1;
    {
        MoveSnapshot run(MoveSnapshot::kRunHoldNs);
        ASSERT_EQ(write(go[1], "x", 1), 1);
        auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
        size_t laps = 0;
        // Laps of the whole order until the writer is through (at most a
        // few seconds: a run holding the index throughout would keep it
        // out that long, then its lock wait would give up).
        while (waited < 0 && elapsed() < std::chrono::seconds(3)) {
            uint32_t n = 0;
            for (DBGOTOP(); !DBEOF(); DBSKIP(1)) ++n;
            EXPECT_GE(n, 3000u);
            ++laps;
            pollfd p{done[0], POLLIN, 0};
            if (poll(&p, 1, 0) == 1) {
                ASSERT_EQ(read(done[0], &waited, sizeof waited), static_cast<ssize_t>(sizeof waited));
            }
        }
        ASSERT_GE(waited, 0) << "the writer never got the index during the run";
        EXPECT_GT(laps, 1u);
        // The run goes on past a renewal and then sees the new record.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 50; ++i) DBSKIP(-1);
        DBGOTOP();
        EXPECT_EQ(rtrim(FIELDGET(1).s), "A");
    }
    // Well under the run's length: the writer waited for one hold at most
    // (its limit is a few milliseconds; the margin is for a busy machine).
    EXPECT_LT(waited, 250);
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    {
        MoveSnapshot key;
        DBGOTOP();
        EXPECT_EQ(rtrim(FIELDGET(1).s), "A");
        EXPECT_EQ(walkOrder().size(), 3001u);
    }
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    EXPECT_TRUE(log.errors.empty());
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
}

// Before the user is asked anything (an error raised inside a snapshot), the
// index is let go: another user could take its lock while the question waits.
TEST(OrdersShared, ASnapshotLetsTheIndexGoBeforeAnErrorIsRaised) {
    TempDir dir;
    std::string path = (dir / "ask.dbf").string();
    std::string index = (dir / "ask.ntx").string();
    ErrorLog log;
    makeTable(path, {"B", "C"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "ASK", false));
    ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
    DBCLOSEALL();
    ASSERT_TRUE(DBUSEAREA(true, "", path, "ASK", true));
    ASSERT_TRUE(ORDLISTADD(index));
    int otherTookTheLock = -1;
    ErrorBlock previous = ERRORBLOCK([&](ErrorObject&) {
        // Another user's try at the index lock, on a descriptor of its own.
        const int fd = ::open(index.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(kNtxLockOffset);
        fl.l_len = 1;
        otherTookTheLock = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        if (fd >= 0) ::close(fd);
        return ErrorAnswer::byDefault();
    });
    {
        MoveSnapshot snapshot;
        DBGOTOP();                     // the index is held from here
        FIELDPUT(1, Value::chr("X"));  // shared, without a lock: refused
        DBSKIP(1);
        EXPECT_EQ(rtrim(FIELDGET(1).s), "C") << "the snapshot goes on after the question";
    }
    EXPECT_EQ(otherTookTheLock, 1);
    // Any error at all, not only the table engine's own (an expression's,
    // say), lets the index go first.
    otherTookTheLock = -1;
    {
        MoveSnapshot snapshot;
        DBGOTOP();
        ErrorObject e;
        e.GENCODE = EG_ARG;
        e.DESCRIPTIO = "Argument error";
        raiseError(e);
    }
    ERRORBLOCK(previous);
    EXPECT_EQ(otherTookTheLock, 1);
}

// ---------------------------------------------------------------- stale entries

// An index closed while another program changed keys of its table: a run
// of 1,200 stale entries whose records lie all over the file, a stretch of
// records changed together, and two records that swapped keys. Walking the
// index either way shows exactly the records whose entry has their key, in
// key order; seeks land past the stale entries; and the index is reported
// out of step once per open.
TEST(OrdersStale, ABrowseShowsExactlyTheRecordsWhoseKeysMatch) {
    constexpr int kRecords = 3000;
    TempDir dir;
    const std::string path = (dir / "st.dbf").string(), index = (dir / "st.ntx").string();
    auto nameOf = [](int i) {  // a permutation: key order is not record order
        char b[16];
        std::snprintf(b, sizeof b, "N%04d", (i * 7919) % kRecords);
        return std::string(b);
    };
    std::vector<std::string> before, after;
    for (int i = 1; i <= kRecords; ++i) before.push_back(nameOf(i));
    after = before;
    for (auto& n : after)
        if (n >= "N1000" && n < "N2200") n[0] = 'x';           // 1,200 stale entries in one run of keys
    for (int r = 2500; r <= 2600; ++r) after[r - 1][0] = 'y';  // one stretch of the file
    std::swap(after[9], after[19]);                            // records 10 and 20 swap keys
    {
        ErrorLog log;
        makeTable(path, before);
        ASSERT_TRUE(DBUSEAREA(true, "", path, "ST", false));
        ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
        ORDLISTCLE();
        for (int r = 1; r <= kRecords; ++r) {
            if (after[r - 1] == before[r - 1]) continue;
            DBGOTO(r);
            FIELDPUT(1, Value::chr(after[r - 1]));
        }
        DBCLOSEALL();
    }
    // What the index may show: its entries whose record still has the key.
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (int r = 1; r <= kRecords; ++r)
        if (after[r - 1] == before[r - 1]) entries.emplace_back(before[r - 1], r);
    std::sort(entries.begin(), entries.end());
    std::vector<uint32_t> forward;
    for (auto& e : entries) forward.push_back(e.second);
    const std::vector<uint32_t> backward(forward.rbegin(), forward.rend());
    const uint32_t recOf2200 =
        static_cast<uint32_t>(std::find(before.begin(), before.end(), "N2200") - before.begin()) + 1;

    struct Mode {
        const char* name;
        bool shared, snapshots;
    } modes[] = {
        {"exclusive", false, false}, {"shared", true, false}, {"shared, a snapshot per move", true, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        ErrorLog log;
        resetOutOfStep();  // each mode as a run of its own
        ASSERT_TRUE(DBUSEAREA(true, "", path, "ST", m.shared));
        ASSERT_TRUE(ORDLISTADD(index));
        auto move = [&](auto&& fn) {
            std::optional<MoveSnapshot> key;
            if (m.snapshots) key.emplace();
            fn();
        };
        std::vector<uint32_t> seen;
        for (move([] { DBGOTOP(); }); !DBEOF(); move([] { DBSKIP(1); })) seen.push_back(RECNO());
        EXPECT_EQ(seen, forward);
        seen.clear();
        for (move([] { DBGOBOTTOM(); }); !BOF(); move([] { DBSKIP(-1); })) seen.push_back(RECNO());
        EXPECT_EQ(seen, backward);
        // The run of stale keys: the seek passes over it.
        EXPECT_FALSE(DBSEEK(Value::chr("N1500")));
        EXPECT_TRUE(DBEOF());
        EXPECT_FALSE(DBSEEK(Value::chr("N1000"), true));
        EXPECT_EQ(RECNO(), recOf2200);
        EXPECT_TRUE(DBSEEK(Value::chr("N2200")));
        EXPECT_EQ(RECNO(), recOf2200);
        // A key whose entry names a record that now has another key.
        EXPECT_FALSE(DBSEEK(Value::chr(before[9])));
        EXPECT_NE(RECNO(), 20u);
        EXPECT_EQ(outOfStepPaths(), std::vector<std::string>{ORDBAGNAME()});
        DBSKIP(-1);  // back over the run again: told once per open
        EXPECT_EQ(outOfStepPaths(), std::vector<std::string>{});
        EXPECT_TRUE(log.errors.empty());
        DBCLOSEALL();
    }
}

// The look an open takes at whether an index fits its table tells another
// table's index and one that lacks records added while it was closed, and
// keeps quiet about what a crash or a single append by another user leaves.
TEST(OrdersFit, AnOpenTellsAnIndexThatDoesNotFitItsTable) {
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("K" + std::to_string(100000 + (i * 7919) % 400));
    struct Case {
        const char* what;
        std::function<void(const std::string& table, const std::string& index)> spoil;
        const char* told;  // "" when nothing is told
    } cases[] = {
        {"an index in step", [](auto&, auto&) {}, ""},
        {"a crash's extra entries",
         [](auto&, const std::string& index) {
             auto f = NtxFile::open(index, false, false);
             f->insert("K100000", 7);
             f->insert("K100399", 9);
         },
         ""},
        {"another table's index",
         [&](const std::string& table, const std::string& index) {
             std::vector<std::string> other(names.rbegin(), names.rend());
             const std::string otherTable = table + ".other.dbf";
             makeTable(otherTable, other);
             ASSERT_TRUE(DBUSEAREA(true, "", otherTable, "OT", false));
             ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
             DBCLOSEALL();
         },
         "it may be another table's index"},
        {"keys changed behind its back",
         [](const std::string& table, auto&) {
             ASSERT_TRUE(DBUSEAREA(true, "", table, "T", false));
             for (uint32_t r = 1; r <= 400; ++r) {
                 if (r % 10 >= 3) continue;
                 DBGOTO(r);
                 FIELDPUT(1, Value::chr("Z" + std::to_string(r)));
             }
             DBCLOSEALL();
         },
         "records were changed while it was closed"},
        {"records added behind its back",
         [](const std::string& table, auto&) {
             ASSERT_TRUE(DBUSEAREA(true, "", table, "T", false));
             for (const char* n : {"LATE1", "LATE2"}) {
                 DBAPPEND();
                 FIELDPUT(1, Value::chr(n));
             }
             DBCLOSEALL();
         },
         "records were added or changed while it was closed"},
        {"one record added by another user, not yet in the index",
         [](const std::string& table, auto&) {
             ASSERT_TRUE(DBUSEAREA(true, "", table, "T", false));
             DBAPPEND();
             FIELDPUT(1, Value::chr("LATE"));
             DBCLOSEALL();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog log;
        TempDir dir;
        const std::string table = (dir / "fit.dbf").string(), index = (dir / "fit.ntx").string();
        makeTable(table, names);
        ASSERT_TRUE(DBUSEAREA(true, "", table, "FIT", false));
        ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
        DBCLOSEALL();
        c.spoil(table, index);
        resetOutOfStep();
        for (bool shared : {false, true}) {
            ASSERT_TRUE(DBUSEAREA(true, "", table, "FIT", shared));
            DBGOTO(5);
            ASSERT_TRUE(ORDLISTADD(index));
            EXPECT_EQ(RECNO(), 5u) << "the look leaves the pointer where it was";
            const std::vector<OutOfStep> found = takeOutOfStep();
            if (*c.told && !shared) {
                ASSERT_EQ(found.size(), 1u);
                EXPECT_EQ(found[0].path, index);
                EXPECT_NE(found[0].why.find(c.told), std::string::npos) << found[0].why;
            } else {
                // Told once a run: the same files opened again are not told anew.
                EXPECT_TRUE(found.empty()) << found[0].why;
            }
            EXPECT_EQ(currentArea().orders()[0]->outOfStepWhy.empty(), !*c.told);
            DBCLOSEALL();
        }
        EXPECT_TRUE(log.errors.empty());
    }
}

// A step from a stale entry after another user changed the index goes on
// from that entry, not from where its record's real key stands.
TEST(OrdersStale, AStepAfterAnotherUsersChangeGoesOnFromTheStaleEntry) {
    ErrorLog log;
    TempDir dir;
    const std::string path = (dir / "sr.dbf").string(), index = (dir / "sr.ntx").string();
    makeTable(path, {"ALPHA", "BRAVO", "BETA", "CHARLIE"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "SR", true));
    ASSERT_TRUE(ORDCREATE(index, "", "NAME"));
    auto* order = dynamic_cast<NtxOrder*>(currentArea().orders()[0].get());
    ASSERT_NE(order, nullptr);
    // A crash left an extra entry: ALPHA 1, AZURE 2 (stale), BETA 3, BRAVO 2, CHARLIE 4.
    order->file().insert("AZURE", 2);
    DBGOTOP();
    ASSERT_EQ(RECNO(), 1u);
    ASSERT_EQ(order->next(1), 2u);  // on AZURE
    DBGOTO(2);
    ASSERT_FALSE(order->entryMatches(2));
    // Another user's change moves the pages under the cursor.
    auto other = NtxFile::open(index, true, false);
    other->insert("ZULU", 99);
    other.reset();
    EXPECT_EQ(order->next(2), 3u) << "BETA follows AZURE";
    EXPECT_EQ(walkOrder(), (std::vector<uint32_t>{1, 3, 2, 4}));
    EXPECT_EQ(outOfStepPaths(), std::vector<std::string>{}) << "a crash's leftover is not worth telling";
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
}  // namespace dovrel
