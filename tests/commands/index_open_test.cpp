// Opening an index into a window: the start-up path (a table and an index
// named on the command line, typed as keystrokes into the ordinary
// commands), the refusals of the Open index command with their notices, and
// the header's key expression read directly.
#include "commands/index_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/backend.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "shell/eventloop.h"
#include "support/scenario.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/display.h"
#include "ui/errorsys.h"
#include "ui/params.h"
#include "ui/registry.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

class IndexOpenTest : public test::Scenario {
protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path());
        Scenario::SetUp();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
        snaps_ = std::make_unique<test::WaitSnapshots>();
        // alpha: three names out of order, an index on NAME; beta: a table
        // without that field, with an index on its own field.
        table("alpha.dbf", {"NAME", 'C', 10, 0}, {"Adams", "Zed", "Miller"});
        index("alpha.dbf", "alpha.ntx", "NAME");
        index("alpha.dbf", "upname.ntx", "UPPER(NAME)");
        table("beta.dbf", {"CODE", 'C', 4, 0}, {"b1"});
        index("beta.dbf", "beta.ntx", "CODE");
        std::ofstream("short.ntx", std::ios::binary) << std::string(100, 'x');
    }
    void TearDown() override {
        snaps_.reset();
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        fs::current_path(oldCwd_);
    }
    static void table(const std::string& file, const FieldSpec& f, const std::vector<std::string>& values) {
        ASSERT_TRUE(DBCREATE(file, std::vector<FieldSpec>{f}));
        DBSELECTAR(100);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", false, false));
        for (const auto& v : values) {
            DBAPPEND();
            FIELDPUT(1, Value::chr(v));
        }
        DBCLOSEARE();
    }
    static void index(const std::string& file, const std::string& ntx, const std::string& key) {
        DBSELECTAR(100);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", false, false));
        ASSERT_TRUE(ORDCREATE(ntx, "", key, compileBlock("{|| " + key + "}")));
        DBCLOSEARE();
    }
    HeadlessBackend& h() { return session_->backend(); }
    // The program started with these words, the script run to its end.
    void run(const std::vector<std::string>& words) { MAIN(words); }
    std::string lastShot() const { return snaps_->shots().empty() ? std::string() : snaps_->shots().back(); }

    test::TempDir dir_;
    fs::path oldCwd_;
    std::unique_ptr<test::WaitSnapshots> snaps_;
    ErrorBlock prevBlock_;
};

TEST_F(IndexOpenTest, StartUpOpensTheTableAndItsIndexInWindowOne) {
    h().pause(50);  // the program's first wait, after the typed keystrokes
    run({"alpha.dbf", "alpha.ntx"});
    EXPECT_EQ(WINFILENAM(1), "ALPHA.DBF");
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"ALPHA.NTX"});
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_TRUE(WINDOW_ACT());
    // The browse in index order from record 1: Adams, Miller, Zed.
    const std::string shot = lastShot();
    EXPECT_EQ(test::WaitSnapshots::row(shot, 4).substr(2, 27), "\xD5 ALPHA.DBF  < Window  1 > ");
    EXPECT_EQ(test::WaitSnapshots::row(shot, 8).substr(3, 6), "Adams ");
    EXPECT_EQ(test::WaitSnapshots::row(shot, 9).substr(3, 6), "Miller");
    EXPECT_EQ(test::WaitSnapshots::row(shot, 10).substr(3, 6), "Zed   ");
    // None of the name's letters reached the key map as a command.
    EXPECT_EQ(ALIAS(2), "");
    EXPECT_EQ(workArea(1)->lastRec(), 3u);
}

TEST_F(IndexOpenTest, StartUpTakesNamesWithTheirDirectories) {
    fs::create_directories("some/deeper/folder");
    fs::copy_file("alpha.dbf", "some/deeper/folder/customers.dbf");
    fs::copy_file("alpha.ntx", "some/deeper/folder/custname.ntx");
    h().pause(50);
    run({"some/deeper/folder/customers.dbf", "some/deeper/folder/custname.ntx"});
    EXPECT_EQ(WINFILENAM(1), "SOME/DEEPER/FOLDER/CUSTOMERS.DBF");
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"SOME/DEEPER/FOLDER/CUSTNAME.NTX"});
    EXPECT_NE(test::WaitSnapshots::row(lastShot(), 4).find(" CUSTOMERS.DBF  < Window  1 > "), std::string::npos);
}

TEST_F(IndexOpenTest, OpenIndexRefusesWhatDoesNotFit) {
    h().pause(50);
    // Open alpha with its index, then try the refusals one after another;
    // each notice waits for a key.
    struct Case {
        const char* typed;
        const char* notice;
    };
    const Case cases[] = {
        {"nosuch.ntx", kIndexNotFound},
        {"alpha", kIndexAlreadyOpen},  // ".NTX" added, already in the list
        {"beta.ntx", kIndexInvalid},   // a key on a field alpha lacks
        {"short.ntx", kIndexInvalid},  // too short to hold a header
    };
    for (const Case& c : cases) {
        h().key('I');
        h().keys(c.typed);
        h().key(kKeyEnter);
        h().pause(5);
        h().key(' ');
    }
    // Then one that fits: the number shown is 2, and it joins the list.
    h().key('I');
    h().pause(5);
    h().keys("upname.ntx");
    h().key(kKeyEnter);
    h().pause(5);
    run({"alpha.dbf", "alpha.ntx"});
    for (const Case& c : cases) EXPECT_TRUE(snaps_->seen(c.notice)) << c.typed;
    EXPECT_TRUE(snaps_->seen("Open Index #2"));
    EXPECT_EQ(WININDEXFI(1), (std::vector<std::string>{"ALPHA.NTX", "UPNAME.NTX"}));
}

TEST_F(IndexOpenTest, HeaderKeyExpressionAndTheChecks) {
    EXPECT_EQ(RAWINDEXOP("alpha.ntx"), "NAME");
    EXPECT_EQ(RAWINDEXOP("upname.ntx"), "UPPER(NAME)");
    EXPECT_EQ(RAWINDEXOP("short.ntx"), kUnreadableKey);
    EXPECT_EQ(RAWINDEXOP("missing.ntx"), kUnreadableKey);
    // 272 bytes with no NUL in the key: all 250, trailing blanks removed.
    std::string raw(22, '\0');
    raw += "NAME" + std::string(246, ' ');
    std::ofstream("nonul.ntx", std::ios::binary) << raw;
    EXPECT_EQ(RAWINDEXOP("nonul.ntx"), "NAME");

    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", "alpha.dbf", "", true, false));
    EXPECT_TRUE(OPENINDEX("alpha.ntx"));
    EXPECT_TRUE(OPENINDEX("nonul.ntx"));
    EXPECT_FALSE(OPENINDEX("beta.ntx"));
    EXPECT_FALSE(OPENINDEX("short.ntx"));

    // Attaching: order n is entry n; the empty list attaches nothing.
    ATTACHINDE({"ALPHA.NTX", "UPNAME.NTX"});
    EXPECT_EQ(INDEXKEY(), "NAME");
    EXPECT_EQ(INDEXKEY(2), "UPPER(NAME)");
    ATTACHINDE({""});
    EXPECT_EQ(INDEXKEY(), "");
    // A missing entry ends the attaching; what came before stays.
    ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    ATTACHINDE({"ALPHA.NTX", "GONE.NTX", "UPNAME.NTX"});
    EXPECT_EQ(INDEXKEY(1), "NAME");
}

}  // namespace
}  // namespace dovrel
