// The long crash and race runs (make crashtest; short versions in the test
// suite):
//
//   dovrel_crashrun kills N DIR DOVREL
//       N kills, each before a randomly chosen write step of one of five
//       jobs: a writer (appends, edits, deletes, memos, three indexes, in
//       shared use), a reindex, an index created over an existing one, a
//       pack with its indexes and an insert with them. A kill that left a
//       change cut short between its renames must be reported by --verify
//       and finished by the next open. After each kill: every counted record whole,
//       no index damaged, none missing a record, no append lost that the
//       writer had finished, python3-dbf reads the table (when installed),
//       `DOVREL --verify` passes or reports what is stale, a pack, insert or
//       reindex leaves every index exactly right, and after
//       `DOVREL --reindex` it passes and nothing stale is left.
//   dovrel_crashrun race PACKS DIR
//       a packer packs the table PACKS times (exclusive open, pack, close)
//       while three other processes open it shared and append one record
//       per open; every append must be in the table at the end.
//
// Prints one line of totals per hundred kills (or thousand packs) and a
// last line "RESULT ..."; the exit status is 0 only when nothing was lost
// or left damaged.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "platform/expr/expr.h"
#include "platform/table/tempfiles.h"
#include "support/crashkit.h"

namespace fs = std::filesystem;
using namespace dovrel;

namespace {

int run(const std::string& cmd) {
    int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

std::string indexArgs(const fs::path& dir) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += " '" + crashkit::indexPath(dir, i) + "'";
    return s;
}

// python3-dbf's count of the table's records, -1 when it cannot read it, -2
// when it is not installed.
long peerCount(const fs::path& dir) {
    static int installed = -1;
    if (installed < 0) installed = run("/usr/bin/python3 -c 'import dbf'") == 0;
    if (!installed) return -2;
    std::string cmd =
        "/usr/bin/python3 -c \"import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
        "n=0\nfor r in t:\n    _=(r.id,r.name,r.nlen,r.chk,r.notes); n+=1\nprint(n)\" '" +
        crashkit::tablePath(dir) + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    ::pclose(p);
    return n;
}

struct Totals {
    std::map<std::string, long> n;
    void add(const std::string& k, long v = 1) { n[k] += v; }
    std::string text() const {
        std::string s;
        for (auto& [k, v] : n) s += " " + k + "=" + std::to_string(v);
        return s;
    }
};

int kills(long total, const fs::path& root, const std::string& dovrel) {
    std::mt19937 rng(20261225);
    Totals t;
    const char* bad[] = {"unreadable",
                         "blank",
                         "damaged",
                         "structural",
                         "missing",
                         "navigation",
                         "lost-appends",
                         "peer-failed",
                         "verify-missed-stale",
                         "verify-failed-clean",
                         "reindex-failed",
                         "stale-after-reindex",
                         "verify-missed-cut-short",
                         "cut-short-not-finished",
                         "stale-after-rebuild-kill"};
    for (const char* b : bad) t.add(b, 0);
    fs::path pristine = root / "pristine", work = root / "work";
    for (long i = 0; i < total; ++i) {
        if (i % 50 == 0) {
            fs::remove_all(pristine);
            fs::create_directories(pristine);
            if (!crashkit::makeTable(pristine, 150 + static_cast<int>(rng() % 200),
                                     static_cast<unsigned>(i + 1))) {
                std::fprintf(stderr, "the table could not be made\n");
                return 2;
            }
            // A third of the records deleted, for the packs.
            crashkit::quietErrors();
            DBUSEAREA(true, "", crashkit::tablePath(pristine), "", false);
            for (uint32_t r = 1; r <= LASTREC(); r += 3) {
                DBGOTO(r);
                DBDELETE();
            }
            DBCLOSEALL();
        }
        crashkit::copyFolder(pristine, work);
        const int kind =
            static_cast<int>(rng() % 12);  // 0-5 writer, 6 reindex, 7 create over, 8-9 pack, 10-11 insert
        const unsigned seed = static_cast<unsigned>(rng());
        const uint32_t blankAt = kind >= 10 ? 1 + seed % 150 : 0;  // where an insert puts its blank record
        const fs::path log = root / "appends.log";
        std::function<void()> job;
        if (kind <= 5) {
            job = [&] {
                int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                crashkit::writer(work, seed, 60, fd);
                ::close(fd);
            };
            t.add("kills-writer");
        } else if (kind == 6) {
            job = [&] {
                if (DBUSEAREA(true, "", crashkit::tablePath(work), "", false))
                    for (int k = 0; k < 3; ++k) ORDLISTADD(crashkit::indexPath(work, k));
                ORDLISTREB();
            };
            t.add("kills-reindex");
        } else if (kind == 7) {
            job = [&] {
                if (DBUSEAREA(true, "", crashkit::tablePath(work), "", false))
                    ORDCREATE(crashkit::indexPath(work, 1), "", "NAME");
            };
            t.add("kills-create-index");
        } else if (kind <= 9) {
            job = [&] {
                if (!DBUSEAREA(true, "", crashkit::tablePath(work), "", false)) return;
                for (int k = 0; k < 3; ++k) ORDLISTADD(crashkit::indexPath(work, k));
                DBPACK();
            };
            t.add("kills-pack");
        } else {
            job = [&, blankAt] {
                if (!DBUSEAREA(true, "", crashkit::tablePath(work), "", false)) return;
                for (int k = 0; k < 3; ++k) ORDLISTADD(crashkit::indexPath(work, k));
                currentArea().insertBlank(blankAt);
            };
            t.add("kills-insert");
        }
        int64_t steps = crashkit::countSteps(job);
        crashkit::copyFolder(pristine, work);
        fs::remove(log);
        int64_t at = steps > 0 ? 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(steps)) : 1;
        if (!crashkit::runKilled(at, job)) t.add("ran-to-the-end");

        const std::string table = " '" + crashkit::tablePath(work) + "'";
        // A pack or insert killed between renaming its new files leaves a
        // redo record: --verify reports it, and the next open that has the
        // table to itself (here a user's shared open) puts the rest in place
        // before anything reads the table.
        if (tempfiles::interrupted(crashkit::tablePath(work))) {
            t.add("kills-between-renames");
            if (run(dovrel + " --verify" + table + indexArgs(work)) == 0) t.add("verify-missed-cut-short");
            crashkit::quietErrors();
            if (DBUSEAREA(true, "", crashkit::tablePath(work), "", true)) DBCLOSEALL();
            if (tempfiles::interrupted(crashkit::tablePath(work))) t.add("cut-short-not-finished");
        }
        crashkit::Report r = crashkit::check(work, blankAt);
        if (!r.sound() && t.n["shown"]++ < 3)
            std::printf("kill %ld (job %d, before step %lld of %lld): %s\n", i + 1, kind,
                        static_cast<long long>(at), static_cast<long long>(steps), r.text().c_str());
        if (!r.opened) t.add("unreadable");
        t.add("blank", r.blank);
        t.add("damaged", r.damaged);
        t.add("structural", r.structural);
        t.add("missing", r.missing);
        t.add("navigation", r.navigation);
        if (r.extra) t.add("kills-leaving-extra-entries");
        // A pack, an insert and a rebuild leave their indexes exactly right.
        if (kind >= 6 && kind != 7 && !r.clean()) t.add("stale-after-rebuild-kill");
        // Every append the writer finished (its DBUNLOCK returned) is there, whole.
        if (FILE* f = std::fopen(log.c_str(), "rb")) {
            uint32_t rec;
            while (std::fread(&rec, sizeof rec, 1, f) == 1)
                if (rec > r.records) t.add("lost-appends");
            std::fclose(f);
        }
        long peer = peerCount(work);
        if (peer == -2)
            t.add("peer-not-installed");
        else if (peer == -1 || static_cast<uint32_t>(peer) != r.records)
            t.add("peer-failed");
        else
            t.add("peer-read");
        int verify = run(dovrel + " --verify" + table + indexArgs(work));
        if (!r.clean() && verify == 0) t.add("verify-missed-stale");
        if (r.clean() && verify != 0) t.add("verify-failed-clean");
        if (!r.clean()) {
            if (run(dovrel + " --reindex" + table + indexArgs(work)) != 0) t.add("reindex-failed");
            crashkit::Report mended = crashkit::check(work, blankAt);
            if (!mended.clean() || mended.records != r.records ||
                run(dovrel + " --verify" + table + indexArgs(work)) != 0)
                t.add("stale-after-reindex");
        }
        if (!crashkit::leftovers(work).empty()) {
            // What a killed job left goes at the next exclusive open.
            crashkit::mend(work);
            if (!crashkit::leftovers(work).empty()) t.add("leftovers-after-exclusive-open");
        }
        if ((i + 1) % 100 == 0 || i + 1 == total) {
            std::printf("%ld%s\n", i + 1, t.text().c_str());
            std::fflush(stdout);
        }
    }
    bool ok = true;
    for (const char* b : bad) ok = ok && t.n[b] == 0;
    ok = ok && t.n["leftovers-after-exclusive-open"] == 0;
    std::printf("RESULT %s kills=%ld%s\n", ok ? "ok" : "FAILED", total, t.text().c_str());
    return ok ? 0 : 1;
}

int race(long packs, const fs::path& root) {
    fs::create_directories(root);
    const std::string t = (root / "T.DBF").string();
    crashkit::quietErrors();
    fs::remove(t);
    if (!DBCREATE(t, {{"WHO", 'C', 4, 0}, {"SEQ", 'N', 8, 0}})) return 2;
    const fs::path stop = root / "stop";
    fs::remove(stop);
    constexpr int kOpeners = 3;
    int pipes[kOpeners][2];
    std::vector<pid_t> openers;
    for (int id = 1; id <= kOpeners; ++id) {
        if (::pipe(pipes[id - 1]) != 0) return 2;
        pid_t pid = ::fork();
        if (pid == 0) {
            crashkit::quietErrors();
            long done = 0;
            while (!fs::exists(stop)) {
                while (!DBUSEAREA(true, "", t, "", true)) {
                }
                DBAPPEND();
                if (!NETERR()) {
                    FIELDPUT(1, Value::chr("O" + std::to_string(id)));
                    FIELDPUT(2, Value::num(static_cast<double>(done)));
                    DBCLOSEALL();
                    ++done;
                } else {
                    DBCLOSEALL();
                }
                ::usleep(static_cast<useconds_t>(done % 7) * 100);
            }
            (void)!::write(pipes[id - 1][1], &done, sizeof done);
            std::_Exit(0);
        }
        openers.push_back(pid);
    }
    long done = 0, tries = 0;
    while (done < packs) {
        ++tries;
        if (DBUSEAREA(true, "", t, "", false)) {
            DBPACK();
            ++done;
            if (done % 1000 == 0) {
                std::printf("packs %ld (tries %ld)\n", done, tries);
                std::fflush(stdout);
            }
        }
        DBCLOSEALL();
    }
    std::FILE* f = std::fopen(stop.c_str(), "w");
    if (f) std::fclose(f);
    std::map<std::string, long> reported;
    for (int id = 1; id <= kOpeners; ++id) {
        long n = 0;
        if (::read(pipes[id - 1][0], &n, sizeof n) != sizeof n) n = -1;
        reported["O" + std::to_string(id)] = n;
        ::waitpid(openers[static_cast<size_t>(id - 1)], nullptr, 0);
    }
    std::map<std::string, long> found;
    if (!DBUSEAREA(true, "", t, "", false)) return 2;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) found[crashkit::rtrim(FIELDGET(1).s)]++;
    DBCLOSEALL();
    long lost = 0, appends = 0;
    for (auto& [who, n] : reported) {
        appends += n;
        lost += n - found[who];
    }
    std::printf("RESULT %s packs=%ld appends=%ld lost=%ld\n", lost == 0 ? "ok" : "FAILED", done, appends, lost);
    return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    installExpressionServices();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "kills" && argc == 5) return kills(std::atol(argv[2]), argv[3], argv[4]);
    if (mode == "race" && argc == 4) return race(std::atol(argv[2]), argv[3]);
    std::fprintf(stderr,
                 "usage: dovrel_crashrun kills N DIR DOVREL\n"
                 "       dovrel_crashrun race PACKS DIR\n");
    return 2;
}
