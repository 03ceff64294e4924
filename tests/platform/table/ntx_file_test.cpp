// NTX file layer: reading the real-world files, key encoding, incremental
// updates against a reference model, bulk building, damage handling,
// sharing between two opens and reading by Perl XBase's index reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/table/ntxbuilder.h"
#include "platform/table/ntxfile.h"
#include "platform/table/ntxkey.h"
#include "platform/table/tabletest.h"
#include "support/subprocess.h"
#include "support/testenv.h"

using namespace dovrel;
using dovrel::test::TempDir;

namespace {

// Strips the blanks that pad a key to its fixed width. A key of blanks alone becomes the empty
// string, which is how the survey table writes such a first key.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Record number 0 ends the walk, so an empty index gives an empty list. The key is read from the
// cursor before next() moves it on.
std::vector<NtxEntry> walkForward(NtxFile& f) {
    std::vector<NtxEntry> out;
    for (uint32_t r = f.first(); r != 0; r = f.next()) out.push_back({f.cursorKey(), r});
    return out;
}

// Steps from the last entry to the first and then turns the list round, so that it can be compared
// directly with a forward walk or with the tree.
std::vector<NtxEntry> walkBackward(NtxFile& f) {
    std::vector<NtxEntry> out;
    for (uint32_t r = f.last(); r != 0; r = f.prev()) out.push_back({f.cursorKey(), r});
    std::reverse(out.begin(), out.end());
    return out;
}

// The size is asserted first because the loop indexes both lists by the length of the first. A
// failed ASSERT here leaves only this helper; the calling test runs on.
void expectSameEntries(const std::vector<NtxEntry>& a, const std::vector<NtxEntry>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].recno, b[i].recno) << what << " at " << i;
        ASSERT_EQ(a[i].key, b[i].key) << what << " at " << i;
    }
}

// Cuts or pads to exactly n bytes: "K" at 8 becomes K and seven blanks. The builder is handed a
// bare pointer without a length, so a shorter string would be read past its end.
std::string fixedKey(const std::string& s, size_t n) {
    std::string k = s.substr(0, n);
    k.resize(n, ' ');
    return k;
}

// Builds an index in bulk from unsorted pairs; the builder has to be sorted before the file is
// created from it. A caller that drops the result closes the file at once, which the tests that
// edit its bytes rely on.
std::unique_ptr<NtxFile> buildFile(const std::string& path, uint16_t keySize,
                                   const std::vector<std::pair<std::string, uint32_t>>& keys,
                                   const std::string& expr = "KEY") {
    NtxBuilder b(keySize);
    for (auto& [k, r] : keys) b.add(fixedKey(k, keySize).data(), r);
    b.sort();
    return NtxFile::create(path, expr, 0, b, false);
}

// Gives the error code of the NtxFailure that fn throws, or 0 if it returns normally. An exception
// of another type passes through and fails the test.
int failureCode(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NtxFailure& f) {
        return f.error.GENCODE;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- real files

struct RealNtx {
    // What one real index must contain. The keys are written without their trailing blanks, and an
    // index without entries has 0 for both records.
    const char* file;
    const char* expr;
    size_t keys;
    const char* firstKey;
    uint32_t firstRec;
    const char* lastKey;
    uint32_t lastRec;
    int depth;
};

TEST(NtxRealFiles, WalkSeekAndCheckMatchTheSurvey) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    const RealNtx cases[] = {
        {"dbd-xbase/ntx-char.ntx", "ntx_char->v1", 68, "1", 4, "9w", 68, 2},
        {"oohg-samples/test2age.ntx", "TEST2->AGE", 99, "23", 10, "99", 94, 2},
        {"oohg-samples/test2hir.ntx", "TEST2->HIREDATE", 99, "19810530", 27, "19951218", 30, 2},
        {"oohg-samples/test2mar.ntx", "TEST2->MARRIED", 99, "F", 3, "T", 98, 2},
        {"oohg-samples/test2las.ntx", "TEST2->LAST", 99, "Abbott", 76, "Zeal", 52, 2},
        {"oohg-samples/test2com.ntx", "TEST2->FIRST + TEST2->LAST", 99, "Abe                 Zeal", 52,
         "Trevor              Buck", 80, 2},
        {"oohg-samples/tipos1.ntx", "Codigo", 4, "0001", 1, "0004", 4, 1},
        {"oohg-samples/tipos2.ntx", "Descricao", 4, "AMIGOS", 1, "PESSOAIS", 4, 1},
        {"pwotds/STOCK_D.NTX", "SDEPOSITO+SCODIGO", 1330, "A000001", 317, "A002202", 1330, 2},
        {"pwotds/STOCK_P.NTX", "SCODIGO+SDEPOSITO", 1330, "000001A", 317, "002202A", 1330, 2},
        {"pwotds/PRO_PART.NTX", "ORIGINAL+ELEMENTO", 2786, "000002000001", 1, "002201000052", 2781, 3},
        {"pwotds/PRO_PORD.NTX", "ORIGINAL+STR(orden,3,0)+str(recno(),6,0)", 2786, "000002  1     1", 1,
         "002201  4  2784", 2784, 3},
        {"pwotds/PRO_LEYE.NTX", "CODIGO", 176, "000036", 144, "002084", 175, 2},
        {"pwotds/COSTPRVE.NTX", "INTERNO+STR(99999999-VAL(DTOS(FECHA)),8)", 11615, "00000279799889", 10833,
         "436   79968874", 1, 3},
        {"pwotds/TIPO_IVA.NTX", "CODIGO", 5, "1", 1, "6", 4, 1},
        {"pwotds/MARCASD.NTX", "MDESCRIP", 2, "IMC", 2, "WTS", 1, 1},
        {"pwotds/PLA_CUEN.NTX", "Pla_Cuen->Plan_nro", 5, "000001", 1, "000006", 5, 1},
        {"pwotds/PLAN_STR.NTX", "Pla_Cuen->Totaliza+Nivel", 5, "", 1, "000002IM", 5, 1},
        {"livraria/CLIENTE.NTX", "clicod", 0, "", 0, "", 0, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Works on a copy in the temporary directory, so the test data itself stays as it is.
        auto path = dovrel::test::copyReal(c.file, dir.path());
        auto f = NtxFile::open(path.string(), true, true);
        EXPECT_EQ(f->header().keyExpr, c.expr);
        std::string raw;
        ASSERT_TRUE(readNtxKeyExpression(path.string(), raw));
        EXPECT_EQ(raw, c.expr);
        EXPECT_EQ(f->depth(), c.depth);
        std::vector<NtxEntry> tree;
        // check() returns its complaints as text and also lists the entries in tree order. That
        // list is the reference for both cursor walks below.
        EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
        auto fwd = walkForward(*f);
        expectSameEntries(fwd, tree, "forward walk");
        expectSameEntries(walkBackward(*f), tree, "backward walk");
        ASSERT_EQ(fwd.size(), c.keys);
        // Together with the size check, numbers within 1 to keys and none seen twice mean that
        // each record stands in the index exactly once. The extra element is there because records
        // count from 1.
        std::vector<char> seen(c.keys + 1, 0);
        for (auto& e : fwd) {
            ASSERT_TRUE(e.recno >= 1 && e.recno <= c.keys) << e.recno;
            EXPECT_FALSE(seen[e.recno]) << "record " << e.recno << " twice";
            seen[e.recno] = 1;
        }
        // An empty index has no front or back entry to look at, so its case ends here, after a
        // seek that must find nothing.
        if (c.keys == 0) {
            bool exact = true;
            EXPECT_EQ(f->seek("1", exact), 0u);
            continue;
        }
        EXPECT_EQ(rtrim(fwd.front().key), c.firstKey);
        EXPECT_EQ(fwd.front().recno, c.firstRec);
        EXPECT_EQ(rtrim(fwd.back().key), c.lastKey);
        EXPECT_EQ(fwd.back().recno, c.lastRec);
        // Every key, and every key's first half, seeks to the first entry
        // that begins with it.
        for (size_t i = 0; i < fwd.size(); i += 7) {
            // The half is rounded up, so a key of 12 bytes is sought by 12 and by 6, and a key of
            // one byte by that byte, never by an empty string.
            for (size_t len : {fwd[i].key.size(), (fwd[i].key.size() + 1) / 2}) {
                std::string sought = fwd[i].key.substr(0, len);
                // A plain scan finds the expected entry: the first whose leading bytes are not
                // below the sought ones. It stops at entry i at the latest, because that entry
                // begins with them.
                size_t expect = 0;
                while (fwd[expect].key.compare(0, len, sought) < 0) ++expect;
                bool exact = false;
                EXPECT_EQ(f->seek(sought, exact), fwd[expect].recno) << "seek '" << sought << "'";
                EXPECT_TRUE(exact);
            }
        }
        // Preset to true, so that the last check shows that a failed seek clears the flag. The
        // sought key of 0xFF bytes sorts after all the keys in these files.
        bool exact = true;
        std::string beyond(f->keySize(), '\xFF');
        EXPECT_EQ(f->seek(beyond, exact), 0u);
        EXPECT_FALSE(exact);
    }
}

TEST(NtxRealFiles, FilesOfOtherSignaturesAreReadButNotChanged) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    TempDir dir;
    auto path = dovrel::test::copyReal("oohg-samples/tipos1.ntx", dir.path());
    // Opened with the same two flags as in the tests that do insert, so the refusal below does not
    // come from the way the file was opened.
    auto f = NtxFile::open(path.string(), false, false);
    EXPECT_EQ(f->header().signature, 0x0F);
    EXPECT_FALSE(f->maintainable());
    EXPECT_EQ(failureCode([&] { f->insert("0005", 5); }), EG_UNSUPPORTED);
    EXPECT_EQ(walkForward(*f).size(), 4u);
}

TEST(NtxRealFiles, UpdatesOnACompilerWrittenFileKeepItSound) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    TempDir dir;
    auto path = dovrel::test::copyReal("pwotds/PRO_PART.NTX", dir.path());
    auto f = NtxFile::open(path.string(), false, false);
    auto before = walkForward(*f);
    // Remove every third entry, then put them back: the tree shrinks through
    // merges and grows through splits on the compiler's permuted pages.
    for (size_t i = 0; i < before.size(); i += 3) ASSERT_TRUE(f->remove(before[i].key, before[i].recno));
    EXPECT_EQ(f->check(), std::vector<std::string>{});
    for (size_t i = 0; i < before.size(); i += 3) f->insert(before[i].key, before[i].recno);
    std::vector<NtxEntry> after;
    EXPECT_EQ(f->check(&after), std::vector<std::string>{});
    ASSERT_EQ(after.size(), before.size());
    // Only the keys are compared. Within a run of equal keys an entry that was put back may stand
    // in another place than it had in the original file.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].key, before[i].key);
    // A second open reads the pages from the file, so this checks what was written and not what
    // the first object holds in memory.
    auto reopened = NtxFile::open(path.string(), false, true);
    EXPECT_EQ(reopened->check(), std::vector<std::string>{});
    // The version in the header rises with changes, which is how other opens notice them; after
    // these updates it must be above its old range.
    EXPECT_GT(reopened->header().version, 0x26);
}

// The expression takes up to 250 bytes from offset 22, so a file needs 272. The short case has 22
// + 4 + 245 = 271 and is refused, although its text is complete. The text ends at a NUL, or else
// at the end of the field with trailing blanks dropped.
TEST(NtxRealFiles, KeyExpressionIsReadFromTheHeaderAlone) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::string text;
    } cases[] = {
        {"short file", std::string(22, '\0') + "NAME" + std::string(245, '\0'), false, ""},
        {"NUL-ended", std::string(22, '\0') + "UPPER(NAME)" + std::string(239, '\0'), true, "UPPER(NAME)"},
        {"no NUL in 250 bytes", std::string(22, '\0') + std::string(240, 'X') + std::string(10, ' '), true,
         std::string(240, 'X')},
        {"bytes after 271 ignored", std::string(22, '\0') + std::string(250, 'Y') + "ZZZ", true,
         std::string(250, 'Y')},
    };
    for (auto& c : cases) {
        test::writeFile(dir / "h.ntx", c.bytes);
        // Preset to a text that none of the cases expects, so a call that reports success without
        // filling it in is noticed.
        std::string text = "unchanged";
        EXPECT_EQ(readNtxKeyExpression((dir / "h.ntx").string(), text), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.what;
        }
    }
}

// ---------------------------------------------------------------- key bytes

TEST(NtxKeys, NumericEncodingSortsLikeTheNumbers) {
    // A negative number is written as its zero-filled digits, each replaced by the byte 0x5C minus
    // the digit's own: 0 becomes a comma and 9 becomes #. So -12.5 goes from 012.50 to ,+*.', and
    // a larger magnitude sorts lower, with all negatives below the digit 0. A value that rounds to
    // zero, such as -0.001, gets the plain key of zero.
    struct Case {
        double x;
        int size, dec;
        const char* bytes;
        // clang-format off
    } cases[] = {
        {100, 6, 2, "100.00"}, {7.25, 6, 2, "007.25"}, {0, 6, 2, "000.00"},   {-0.5, 6, 2, ",,,.',"},
        {-3, 6, 2, ",,).,,"},  {-12.5, 6, 2, ",+*.',"}, {42, 2, 0, "42"},     {5, 5, 0, "00005"},
        {-1, 3, 0, ",,+"},     {-0.001, 6, 2, "000.00"}, {2.675, 6, 2, "002.68"},
        // Too wide for the key: the key of the largest (most negative)
        // value the key holds.
        {123456, 5, 0, "99999"}, {-123456, 5, 0, ",####"}, {385141393.728, 19, 11, "9999999.99999999999"},
        {-1e300, 7, 2, ",###.##"},
        // Many significant digits: the digits STR gives, none made up.
        {4961151725.44498, 16, 5, "4961151725.44498"}, {289, 20, 14, "00289.00000000000000"},
        {-4773266366.679986, 19, 6, ",,(%%)*&&)&&.&%##$&"},
    };
    // clang-format on
    for (auto& c : cases) EXPECT_EQ(ntxNumericKey(c.x, c.size, c.dec), c.bytes) << c.x;

    // Must stay in ascending order, as both loops compare neighbours. The two outermost values do
    // not fit a key of 7 with 2 decimals.
    std::vector<double> xs = {-1e9, -999.99, -100, -12.5, -3,   -1.01, -1,      -0.5, -0.01,
                              0,    0.01,    0.5,  1,     7.25, 99.99, 9999.99, 1e9};
    // Equality is allowed here because values that are too wide share a key with the limit: -1e9
    // and -999.99 both give ,###.## and 1e9 gives 9999.99 as the value before it does.
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_LE(ntxNumericKey(xs[i - 1], 7, 2), ntxNumericKey(xs[i], 7, 2)) << xs[i - 1] << " vs " << xs[i];
    // Leaves out the first and the last pair, which share a key; all the pairs between them must
    // differ strictly.
    for (size_t i = 2; i + 1 < xs.size(); ++i)
        EXPECT_LT(ntxNumericKey(xs[i - 1], 7, 2), ntxNumericKey(xs[i], 7, 2)) << xs[i - 1] << " vs " << xs[i];
    // A value the key cannot hold is sought beyond the keys of its side, so
    // it finds no entry of another value.
    bool ok = false;
    for (double x : {1e9, -1e9}) {
        const std::string sought = ntxSeekKey(Value::num(x), 'N', 7, 2, ok);
        EXPECT_TRUE(ok);
        // The list includes x itself: its stored key is the limit's key, and even that must not
        // match when x is sought. Otherwise a search for 1e9 would find an entry of 9999.99.
        for (double other : {-999.99, 0.0, 9999.99, x}) {
            const std::string key = ntxNumericKey(other, 7, 2);
            const int c = ntxCompareSought(reinterpret_cast<const unsigned char*>(key.data()), 7, sought);
            if (x > 0) {
                EXPECT_LT(c, 0) << x << " sought, key of " << other;
            } else {
                EXPECT_GT(c, 0) << x << " sought, key of " << other;
            }
        }
    }
}

TEST(NtxKeys, OtherTypesAndSoughtComparison) {
    EXPECT_EQ(ntxEncodeKey(Value::chr("AB"), 'C', 4, 0), "AB  ");
    EXPECT_EQ(ntxEncodeKey(Value::chr("ABCDEF"), 'C', 4, 0), "ABCD");
    EXPECT_EQ(ntxEncodeKey(Value::dateOf(dateFromYmd(1991, 6, 5)), 'D', 8, 0), "19910605");
    // An empty date is eight blanks, which sort before the digits of any real date.
    EXPECT_EQ(ntxEncodeKey(Value::dateOf(0), 'D', 8, 0), "        ");
    EXPECT_EQ(ntxEncodeKey(Value::logic(true), 'L', 1, 0), "T");
    EXPECT_EQ(ntxEncodeKey(Value::logic(false), 'L', 1, 0), "F");
    EXPECT_EQ(ntxEncodeKey(Value::num(3), 'C', 3, 0), "   ");  // a value of another type

    // Starts at a value that no call below should leave, so the check after the first call shows
    // that the decimals were set.
    uint16_t dec = 9;
    EXPECT_EQ(ntxKeySizeOf(Value::num(1, 6, 2), dec), 6);
    EXPECT_EQ(dec, 2);
    EXPECT_EQ(ntxKeySizeOf(Value::num(1), dec), 10);
    // A number without a width of its own gets 10 places, and its decimals come on top with the
    // point: 10 + 1 + 2 = 13.
    EXPECT_EQ(ntxKeySizeOf(Value::num(1.5, -1, 2), dec), 13);
    // An empty string still gives a key size of 1, not 0.
    EXPECT_EQ(ntxKeySizeOf(Value::chr(""), dec), 1);

    // The sign tells where the key stands against the sought text. A shorter text compares only
    // its own length, so an empty one matches everything. A longer one matches only if the rest is
    // blank. Bytes compare unsigned: 0xE1 is above z, where a signed char would put it below.
    struct Cmp {
        const char* key;
        const char* sought;
        int sign;
    } cmps[] = {
        {"SMITH ", "SMI", 0},       {"SMITH ", "SMJ", -1}, {"SMITH ", "SMA", 1},   {"SMITH ", "SMITH   ", 0},
        {"SMITH ", "SMITH  X", -1}, {"SMITH ", "", 0},     {"\xE1XY   ", "zz", 1},
    };
    for (auto& c : cmps) {
        // Only the sign of the result has a meaning, so it is reduced to -1, 0 or 1 before the
        // comparison.
        int r = ntxCompareSought(reinterpret_cast<const unsigned char*>(c.key), 6, c.sought);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.key << " vs " << c.sought;
    }
}

// ---------------------------------------------------------------- updates

// Equal keys in record order (as built and kept here) are found by a
// descent on (key, record); a run another program left out of record order
// is walked instead, so every entry is still found and removed.
TEST(NtxUpdates, EntriesOfACrowdedKeyAreFoundInAnyOrderOfTheRun) {
    TempDir dir;
    std::string path = (dir / "crowd.ntx").string();
    std::vector<std::pair<std::string, uint32_t>> keys;
    // Every fifth record gets B, the others K: 80 and 320 entries, two long runs of equal keys.
    for (uint32_t r = 1; r <= 400; ++r) keys.push_back({r % 5 == 0 ? "B" : "K", r});
    buildFile(path, 8, keys);
    // Another program's order: two records of the first leaf's run change
    // places.
    std::string bytes = test::readFile(path);
    // File position of item i on the first leaf, which follows the 1024-byte header. A page begins
    // with a two-byte count of its keys, and then come two-byte offsets, low byte first, counted
    // from the start of the page.
    auto slot = [&](int i) {
        return 1024 + (static_cast<unsigned char>(bytes[1024 + 2 + 2 * i]) |
                       static_cast<unsigned char>(bytes[1024 + 3 + 2 * i]) << 8);
    };
    // An item holds a four-byte child pointer, a four-byte record number and the key. The leaf
    // opens with the B run 5, 10, 15 and so on, so slots 1 and 6 hold records 10 and 35; after the
    // swap the run reads 5, 35, 15, 20, 25, 30, 10.
    std::string a = bytes.substr(slot(1) + 4, 4), b = bytes.substr(slot(6) + 4, 4);
    bytes.replace(slot(1) + 4, 4, b);
    bytes.replace(slot(6) + 4, 4, a);
    test::writeFile(path, bytes);
    auto f = NtxFile::open(path, false, false);
    // The keys themselves are still in order, and the order of records within equal keys is no
    // damage to check().
    EXPECT_EQ(f->check(), std::vector<std::string>{});
    for (uint32_t r = 1; r <= 400; ++r) ASSERT_TRUE(f->locate(fixedKey(r % 5 == 0 ? "B" : "K", 8), r)) << r;
    // Record 5 is filed under B, so the search needs both key and record to agree.
    EXPECT_FALSE(f->locate(fixedKey("K", 8), 5));
    // New entries join their run in record order, the swapped ones included.
    f->insert(fixedKey("K", 8), 401);
    // Record 3 already has an entry under K. The same pair may stand in the index twice, and each
    // remove takes out just one of them.
    f->insert(fixedKey("K", 8), 3);
    for (uint32_t r : {1u, 2u, 3u, 7u, 8u, 399u, 401u}) EXPECT_TRUE(f->remove(fixedKey("K", 8), r)) << r;
    EXPECT_TRUE(f->remove(fixedKey("K", 8), 3)) << "the second entry of record 3";
    std::vector<NtxEntry> tree;
    EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
    // 400 built and 2 inserted, less the 7 removed in the loop and the one after it, leaves 394.
    EXPECT_EQ(tree.size(), 400u - 6u);
}

// Random inserts and removes, with duplicate-heavy keys, against a model in
// which a new key goes after every equal key.
TEST(NtxUpdates, RandomInsertAndRemoveMatchTheModel) {
    // The key size decides how many entries fit on a page, and so how often pages split and merge.
    // The small key ranges make long runs of duplicates: 6000 operations share 50 keys in the
    // first shape.
    struct Shape {
        uint16_t keySize;
        int keyRange;
        int ops;
    } shapes[] = {{4, 50, 6000}, {100, 400, 3000}, {250, 30, 1500}};
    for (auto& s : shapes) {
        SCOPED_TRACE(s.keySize);
        TempDir dir;
        auto f = buildFile((dir / "r.ntx").string(), s.keySize, {});
        std::vector<NtxEntry> model;
        // A fixed seed for each shape, so that a failure comes back at the same operation.
        std::mt19937 rng(1234 + s.keySize);
        uint32_t nextRec = 1;
        for (int op = 0; op < s.ops; ++op) {
            // Below 50 entries it always inserts, which also keeps the modulo for a removal from
            // dividing by zero. Above that 55 in 100 operations insert, so the tree grows slowly
            // through many removals.
            bool grow = model.size() < 50 || rng() % 100 < 55;
            if (grow) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(rng() % s.keyRange));
                std::string key = fixedKey(buf, s.keySize);
                uint32_t rec = nextRec++;
                f->insert(key, rec);
                // The place after all equal keys is also the place by record number, because
                // nextRec only rises. Record numbers handed out in another order would make the
                // model differ from the tree.
                auto it = std::upper_bound(model.begin(), model.end(), key,
                                           [](const std::string& k, const NtxEntry& e) { return k < e.key; });
                model.insert(it, {key, rec});
            } else {
                size_t i = rng() % model.size();
                ASSERT_TRUE(f->remove(model[i].key, model[i].recno)) << "op " << op;
                model.erase(model.begin() + static_cast<long>(i));
            }
            // The whole tree is compared only at every 500th operation and at the last, as each
            // comparison walks all entries.
            if (op % 500 == 499 || op == s.ops - 1) {
                std::vector<NtxEntry> tree;
                ASSERT_EQ(f->check(&tree), std::vector<std::string>{}) << "op " << op;
                expectSameEntries(tree, model, "after op " + std::to_string(op));
            }
        }
        EXPECT_FALSE(f->remove(fixedKey("zzzz", s.keySize), 1));
        // Emptying the tree frees its pages; refilling half of it takes them
        // back instead of growing the file.
        for (auto& e : model) ASSERT_TRUE(f->remove(e.key, e.recno));
        EXPECT_EQ(f->check(), std::vector<std::string>{});
        EXPECT_EQ(f->first(), 0u);
        struct stat st1;
        ASSERT_EQ(::stat(f->path().c_str(), &st1), 0);
        // Half the entries must fit into the pages that emptying released, so the file may not be
        // longer afterwards than it was when empty.
        model.resize(model.size() / 2);
        for (auto& e : model) f->insert(e.key, e.recno);
        struct stat st2;
        ASSERT_EQ(::stat(f->path().c_str(), &st2), 0);
        EXPECT_EQ(st1.st_size, st2.st_size);
        std::vector<NtxEntry> tree;
        EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
        EXPECT_EQ(tree.size(), model.size());
    }
}

TEST(NtxUpdates, CursorStepsAcrossChangesByRelocating) {
    TempDir dir;
    std::vector<std::pair<std::string, uint32_t>> keys;
    // The keys run from 1001 to 1500, so record i always stands under 1000 + i.
    for (uint32_t i = 1; i <= 500; ++i) keys.push_back({std::to_string(1000 + i), i});
    auto f = buildFile((dir / "c.ntx").string(), 4, keys);
    ASSERT_TRUE(f->locate("1250", 250));
    EXPECT_TRUE(f->cursorOn(250));
    f->insert("1250", 999);
    EXPECT_FALSE(f->cursorOn(250));  // the tree changed under the cursor
    ASSERT_TRUE(f->locate("1250", 250));
    EXPECT_EQ(f->next(), 999u);  // equal keys: the new one comes after
    EXPECT_EQ(f->next(), 251u);
    // Record 251 is filed under 1251, so it is not found under 1250 although it comes right after
    // that run.
    EXPECT_FALSE(f->locate("1250", 251));
}

// ---------------------------------------------------------------- bulk build

TEST(NtxBuild, ShapesForEverySizeAreSoundAndRootIsLast) {
    const uint16_t keySize = 78;  // 10 keys a page: small trees get deep
    // The sizes stand at the limits of a full tree with 10 keys a page: one level holds 10, two
    // hold 10 * 11 + 10 = 120, three hold 120 * 11 + 10 = 1330. So 11, 121 and 1331 each need one
    // level more.
    for (size_t n : {0, 1, 9, 10, 11, 21, 22, 120, 121, 1331, 5000}) {
        SCOPED_TRACE(n);
        TempDir dir;
        std::vector<std::pair<std::string, uint32_t>> keys;
        std::mt19937 rng(static_cast<unsigned>(n));
        // Only 97 different keys, so the larger sizes hold many duplicates. The numbers are not
        // zero-filled and sort as text, 10 before 2.
        for (size_t i = 0; i < n; ++i) keys.push_back({std::to_string(rng() % 97), static_cast<uint32_t>(i + 1)});
        auto f = buildFile((dir / "b.ntx").string(), keySize, keys, "ntx_char->v1");
        EXPECT_EQ(f->header().maxItems, 10);
        EXPECT_EQ(f->header().halfPage, 5);
        EXPECT_EQ(f->header().version, 1);
        struct stat st;
        ASSERT_EQ(::stat(f->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_size % 1024, 0);
        // The root is the last page written, so it begins 1024 bytes before the end of the file.
        // This holds for an empty index too, whose root is its only page.
        EXPECT_EQ(f->header().root, static_cast<uint32_t>(st.st_size - 1024));
        std::vector<NtxEntry> tree;
        EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
        auto sorted = keys;
        for (auto& k : sorted) k.first = fixedKey(k.first, keySize);
        std::sort(sorted.begin(), sorted.end());  // bulk order: key, then record
        ASSERT_EQ(tree.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(tree[i].key, sorted[i].first);
            EXPECT_EQ(tree[i].recno, sorted[i].second);
        }
        // A built tree is as shallow as full leaves allow.
        int expectDepth = 1;
        // cap is the number of keys that the current depth can hold, 10, 120, 1330 and so on. For
        // n = 1331 the loop runs three times and gives depth 4; for n from 0 to 10 it does not
        // run.
        for (size_t cap = 10; cap < n; cap = cap * 11 + 10) ++expectDepth;
        EXPECT_EQ(f->depth(), expectDepth);
    }
}

TEST(NtxBuild, ReplacingAnOpenFileKeepsOtherOpensCurrent) {
    TempDir dir;
    std::string path = (dir / "s.ntx").string();
    buildFile(path, 4, {{"AAAA", 1}, {"BBBB", 2}});
    auto other = NtxFile::open(path, true, false);
    // This read makes the second open take in the old tree first. Without it the reads after the
    // replacement would not show that stale pages are dropped.
    EXPECT_EQ(other->first(), 1u);
    NtxBuilder b(4);
    b.add("ZZZZ", 7);
    b.add("CCCC", 9);
    b.sort();
    auto mine = NtxFile::create(path, "KEY", 0, b, true);
    EXPECT_EQ(mine->header().version, 2);  // counter carried on, so caches go stale
    // The new content in key order is CCCC with record 9, then ZZZZ with record 7; neither record
    // was in the old file.
    EXPECT_EQ(other->first(), 9u);
    EXPECT_EQ(other->next(), 7u);
    // Emptying goes through the other object as well: the open that did not do it must find no
    // entry and still a sound tree.
    mine->clear();
    EXPECT_EQ(other->first(), 0u);
    EXPECT_EQ(other->check(), std::vector<std::string>{});
}

// The first record of a key is the one with the lowest number, not the one added first: AAA comes
// in with 9 and then 3 and keeps 3, BBB comes in with 4 and then 2 and keeps 2.
TEST(NtxBuild, UniqueIndexesKeepTheFirstRecordOfEachKey) {
    TempDir dir;
    NtxBuilder b(3);
    for (auto [k, r] :
         std::vector<std::pair<const char*, uint32_t>>{{"BBB", 4}, {"AAA", 9}, {"BBB", 2}, {"AAA", 3}, {"CCC", 1}})
        b.add(k, r);
    b.sort();
    auto f = NtxFile::create((dir / "u.ntx").string(), "K", 0, b, false, {}, true);
    EXPECT_EQ(f->header().unique, 1);
    std::vector<NtxEntry> tree;
    EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].recno, 3u);
    EXPECT_EQ(tree[1].recno, 2u);
    EXPECT_EQ(tree[2].recno, 1u);
    // Key-by-key upkeep would need the table: refused, clearly.
    EXPECT_FALSE(f->maintainable());
    EXPECT_EQ(failureCode([&] { f->insert("DDD", 5); }), EG_UNSUPPORTED);
    // A rewrite keeps the flag and its meaning.
    f->rewrite(b);
    EXPECT_EQ(f->header().unique, 1);
    // The builder still holds all five entries, so a count of 3 shows that the rewrite dropped the
    // duplicates again.
    EXPECT_EQ(walkForward(*f).size(), 3u);
}

// ---------------------------------------------------------------- sharing

TEST(NtxShared, TwoOpensSeeEachOthersChanges) {
    TempDir dir;
    std::string path = (dir / "t.ntx").string();
    buildFile(path, 6, {});
    auto a = NtxFile::open(path, true, false);
    auto b = NtxFile::open(path, true, false);
    // The two opens take turns, odd records through a and even ones through b, so each insert has
    // to start from the change the other has just made.
    for (uint32_t i = 1; i <= 300; ++i) {
        char key[8];
        // 37 and 1000 have no common factor, so the 300 keys all differ while arriving in
        // scattered order. Each is six characters, the index's key size, and fits the buffer with
        // its NUL.
        std::snprintf(key, sizeof key, "K%05u", (i * 37) % 1000);
        (i % 2 ? a : b)->insert(key, i);
    }
    std::vector<NtxEntry> ta, tb;
    EXPECT_EQ(a->check(&ta), std::vector<std::string>{});
    EXPECT_EQ(b->check(&tb), std::vector<std::string>{});
    expectSameEntries(ta, tb, "two views");
    EXPECT_EQ(ta.size(), 300u);
}

// ---------------------------------------------------------------- damage

TEST(NtxDamage, DamagedFilesAreReportedAsCorruption) {
    TempDir dir;
    std::string good = (dir / "good.ntx").string();
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (uint32_t i = 1; i <= 200; ++i) keys.push_back({std::to_string(i), i});
    // Kept outside the block because the damage functions need it. The block ends before the bytes
    // are read, so the index is closed by then.
    uint32_t root;
    {
        auto f = buildFile(good, 78, keys);
        root = f->header().root;
        // Several of the cases overwrite the child pointer of the root's first item, so the root
        // must not be a leaf. 200 keys are more than the 120 that two levels hold.
        ASSERT_GE(f->depth(), 3);
    }
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Writes a number low byte first, as the file stores its page positions.
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    };
    // Offset of the page's first item within that page. The item begins with its child pointer, so
    // page plus this offset is where put32 has to write to redirect it.
    auto slot0 = [&](const std::string& s, uint32_t page) {
        return static_cast<unsigned char>(s[page + 2]) | (static_cast<unsigned char>(s[page + 3]) << 8);
    };
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    } damages[] = {
        {"too short", [](std::string& s) { s.resize(500); }},
        {"bad signature", [](std::string& s) { s[0] = 0x41; }},
        {"item size wrong", [](std::string& s) { s[12] = 9; }},
        {"root outside", [&](std::string& s) { put32(s, 4, 1024 * 5000); }},
        {"root not aligned", [&](std::string& s) { put32(s, 4, 1500); }},
        {"too many keys", [&](std::string& s) { s[root] = 90; }},
        {"child outside", [&](std::string& s) { put32(s, root + slot0(s, root), 1024 * 7000); }},
        {"child is the root", [&](std::string& s) { put32(s, root + slot0(s, root), root); }},
        {"slot outside page",
         [&](std::string& s) {
             // Makes the first slot 0x03F0, which is 1008. An item of 8 + 78 = 86 bytes from there
             // would run past the end of the 1024-byte page.
             s[root + 2] = static_cast<char>(0xF0);
             s[root + 3] = 3;
         }},
        {"truncated pages", [&](std::string& s) { s.resize(3 * 1024); }},
    };
    for (auto& d : damages) {
        SCOPED_TRACE(d.what);
        // Each case starts from the undamaged bytes, so the damages do not add up.
        std::string b = bytes;
        d.apply(b);
        std::string path = (dir / "bad.ntx").string();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(b.data(), static_cast<long>(b.size()));
        }
        // The damage may show at any stage: open() may refuse the file, check() may list problems,
        // or the walk or the insert may throw. All of them must end in the same error code.
        int code = failureCode([&] {
            auto f = NtxFile::open(path, false, false);
            auto problems = f->check();
            // check() returns its findings instead of throwing, so they are turned into a failure
            // here to be counted like the others.
            if (!problems.empty()) {
                ErrorObject e;
                e.GENCODE = EG_CORRUPTION;
                throw NtxFailure{e};
            }
            f->first();
            while (f->next() != 0) {
            }
            f->insert("1", 1);
        });
        EXPECT_EQ(code, EG_CORRUPTION);
        // Looks at the details of the error from open() or first(). Damage that neither of them
        // meets throws nothing here, and then the case rests on the code checked above.
        try {
            NtxFile::open(path, false, false)->first();
        } catch (const NtxFailure& f) {
            EXPECT_EQ(f.error.SUBSYSTEM.value_or(""), "DBFNTX");
            EXPECT_EQ(f.error.FILENAME, path);
        }
    }
}

// A free-page pointer that names a page of the tree is not followed: the
// page stays as it is and new pages go to the end of the file.
TEST(NtxDamage, AFreeChainIntoTheTreeIsNotFollowed) {
    TempDir dir;
    std::string path = (dir / "fc.ntx").string();
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (uint32_t i = 1; i <= 60; ++i) keys.push_back({std::to_string(i), i});
    buildFile(path, 78, keys);
    std::string bytes = test::readFile(path);
    // The header keeps the first free page in four bytes from offset 8, low byte first, so 0 and 4
    // give 4 * 256 = 1024.
    bytes[8] = 0;  // free page := 1024, the first leaf
    bytes[9] = 4;
    test::writeFile(path, bytes);
    auto f = NtxFile::open(path, false, false);
    // These keys sort after all the numbers and crowd into the end of the tree. With 10 keys a
    // page, 30 of them force splits, and each split asks for a new page.
    for (uint32_t i = 0; i < 30; ++i) f->insert("n" + std::to_string(i), 100 + i);
    std::vector<NtxEntry> tree;
    EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
    EXPECT_EQ(tree.size(), 90u);
    // The old entries include those on the leaf that the free pointer named; had it been taken as
    // a new page, they would be gone.
    for (auto& [k, r] : keys) EXPECT_TRUE(f->locate(fixedKey(k, 78), r)) << k;
}

// A full disk (here: a file-size limit in a child process) fails the update
// with a write error and leaves the file as it was.
TEST(NtxDamage, AFullDiskLosesNothing) {
    TempDir dir;
    std::string path = (dir / "full.ntx").string();
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (uint32_t i = 1; i <= 300; ++i) keys.push_back({std::to_string(i), i});
    buildFile(path, 40, keys);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The size limit holds for a whole process and stays in force, so it is set in a child and the
    // parent can go on writing.
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        // By default this signal ends a process that writes beyond its limit. Ignored, it lets the
        // write fail with an error that the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is the present size of the file, so pages can still be rewritten in place and
        // only growth fails.
        struct rlimit rl = {static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
        setrlimit(RLIMIT_FSIZE, &rl);
        int insertCode = 0, createCode = 0;
        try {
            auto f = NtxFile::open(path, false, false);
            for (uint32_t i = 0; i < 400; ++i) f->insert("new" + std::to_string(i), 1000 + i);  // needs new pages
        } catch (const NtxFailure& e) {
            insertCode = e.error.GENCODE;
        }
        // Then a complete rebuild under the same name, far larger than the limit. It may fail on
        // creating or on writing, but the old index has to survive it.
        try {
            NtxBuilder b(40);
            for (uint32_t i = 0; i < 5000; ++i) b.add(fixedKey("x" + std::to_string(i), 40).data(), i + 1);
            b.sort();
            NtxFile::create(path, "KEY", 0, b, false);
        } catch (const NtxFailure& e) {
            createCode = e.error.GENCODE;
        }
        // The result goes back as the exit status, 0 only if both attempts failed as expected.
        // _exit also skips the destructors, so the child does not clean up the directory that the
        // parent still uses.
        _exit(insertCode == EG_WRITE && (createCode == EG_WRITE || createCode == EG_CREATE) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the updates did not fail with a write error";
    // What the child committed before the failure is there, and nothing else broke.
    auto f = NtxFile::open(path, false, true);
    std::vector<NtxEntry> tree;
    EXPECT_EQ(f->check(&tree), std::vector<std::string>{});
    // At least the old number: inserts that succeeded before the limit was reached remain in the
    // file.
    EXPECT_GE(tree.size(), keys.size());
    for (auto& [k, r] : keys) EXPECT_TRUE(f->locate(fixedKey(k, 40), r)) << k;
    // A failed rebuild must not leave a working file beside the index, such as one named after it
    // with a further suffix.
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("full.ntx."), std::string::npos)
            << "left behind: " << e.path();
}

TEST(NtxDamage, MissingFileIsAnOpenError) {
    TempDir dir;
    try {
        NtxFile::open((dir / "none.ntx").string(), true, false);
        // Reached only if open() returned; without this line a missing failure would let the test
        // pass.
        FAIL() << "opened a missing file";
    } catch (const NtxFailure& f) {
        EXPECT_EQ(f.error.GENCODE, EG_OPEN);
        EXPECT_EQ(f.error.OSCODE, kOsFileNotFound);
    }
    std::string text;
    EXPECT_FALSE(readNtxKeyExpression((dir / "none.ntx").string(), text));
}

// ---------------------------------------------------------------- a peer reader

TEST(NtxInterop, PerlIndexReaderListsOurKeysInOurOrder) {
    // Loads the module in an empty program first, so a computer without Perl or the module skips
    // the test instead of failing it.
    if (!test::programSucceeds({test::kPerl, "-MXBase::Index", "-e", "1"}))
        GTEST_SKIP() << "Perl XBase::Index is not installed";
    TempDir dir;
    std::string script = (dir / "list.pl").string();
    {
        std::ofstream s(script);
        // Prints one line for each entry, the record number, a tab and the key, in the order in
        // which the reader delivers them.
        s << "use strict; use XBase::Index;\n"
             "my $i = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;\n"
             "$i->prepare_select;\n"
             "while (my ($k, $v) = $i->fetch) { print \"$v\\t$k\\n\"; }\n";
    }
    struct Case {
        const char* name;
        size_t n;
        bool updated;  // incremental changes after the build (permuted slots, splits)
    } cases[] = {{"one level", 30, false}, {"two levels", 1200, false}, {"two levels updated", 900, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir / "p.ntx").string();
        std::vector<std::pair<std::string, uint32_t>> keys;
        std::mt19937 rng(static_cast<unsigned>(c.n));
        for (size_t i = 0; i < c.n; ++i)
            keys.push_back({"K" + std::to_string(rng() % 5000), static_cast<uint32_t>(i + 1)});
        auto f = buildFile(path, 10, keys, "NAME");
        if (c.updated) {
            // The new records count from 2000, above the 900 built ones, so no record number
            // occurs twice.
            for (uint32_t i = 0; i < 150; ++i) f->insert("K" + std::to_string(rng() % 5000), 2000 + i);
            for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(f->remove(fixedKey(keys[i].first, 10), keys[i].second));
        }
        ASSERT_LE(f->depth(), 2);
        std::vector<NtxEntry> ours;
        ASSERT_EQ(f->check(&ours), std::vector<std::string>{});
        int st;
        std::istringstream out(test::runProgram({test::kPerl, script, path}, st, test::Stderr::Keep));
        EXPECT_EQ(st, 0);
        std::vector<NtxEntry> theirs;
        for (std::string l; std::getline(out, l);) {
            // Cuts at the first tab: the number before it holds none, and what follows is the key
            // as the reader gave it.
            auto tab = l.find('\t');
            ASSERT_NE(tab, std::string::npos) << l;
            theirs.push_back({l.substr(tab + 1), static_cast<uint32_t>(std::stoul(l.substr(0, tab)))});
        }
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(theirs[i].recno, ours[i].recno) << i;
            // The padding is taken off both sides, so it does not matter whether the reader
            // returns the key with its trailing blanks.
            EXPECT_EQ(rtrim(theirs[i].key), rtrim(ours[i].key)) << i;
        }
    }

    // Numeric keys: the reader decodes our bytes back to the numbers, in
    // ascending numeric order.
    {
        std::ofstream s(script);
        s << "use strict; use XBase::Index;\n"
             "my $i = XBase::Index->new($ARGV[0], type => 'N') or die XBase::Index->errstr;\n"
             "$i->prepare_select;\n"
             "while (my ($k, $v) = $i->fetch) { print \"$v\\t$k\\n\"; }\n";
    }
    // Out of order and of both signs, so their order in the file comes from the encoding alone.
    // -9999.99 is the lowest value that 8 characters with 2 decimals can hold, as a negative key
    // keeps its first place at zero.
    const double xs[] = {-12.5, 3, 0, -0.5, 99.99, -100, 7.25, 1234.5, -0.01, 0.01, -9999.99};
    NtxBuilder b(8);
    for (uint32_t i = 0; i < std::size(xs); ++i) b.add(ntxNumericKey(xs[i], 8, 2).data(), i + 1);
    b.sort();
    std::string path = (dir / "n.ntx").string();
    NtxFile::create(path, "AMOUNT", 2, b, false);
    int st;
    std::istringstream out(test::runProgram({test::kPerl, script, path}, st, test::Stderr::Keep));
    EXPECT_EQ(st, 0);
    std::vector<std::pair<double, uint32_t>> theirs;
    unsigned rec = 0;
    double value = 0;
    while (out >> rec >> value) theirs.push_back({value, rec});
    std::vector<std::pair<double, uint32_t>> expect;
    for (uint32_t i = 0; i < std::size(xs); ++i) expect.push_back({xs[i], i + 1});
    // Sorting the pairs gives ascending numbers. No value occurs twice, so the record numbers
    // never decide the order.
    std::sort(expect.begin(), expect.end());
    ASSERT_EQ(theirs.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        // Compares the decoded numbers, not the text, so it does not depend on how the reader
        // prints them.
        EXPECT_DOUBLE_EQ(theirs[i].first, expect[i].first) << i;
        EXPECT_EQ(theirs[i].second, expect[i].second) << i;
    }
}
