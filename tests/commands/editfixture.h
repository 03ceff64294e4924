// A test fixture for the record views and the record editor: a headless
// screen, the program's commands registered, small tables made on the spot
// and opened into window 1 as the Open command leaves them, and readers of
// the screen and of the table.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/index_list.h"
#include "desktop/dataopen.h"
#include "desktop/desktop.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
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
#include "shell/modules.h"
#include "support/scenario.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/display.h"
#include "ui/errorsys.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "views/qelviewit.h"

namespace dovrel::test {

// One record of a test table: its values in field order, and its mark.
struct Row {
    // Value i goes into field i + 1; a nil value, or a list shorter than the structure, leaves
    // those fields as the append made them.
    std::vector<Value> values;
    bool deleted = false;
};

inline Value C(const std::string& s) { return Value::chr(s); }
inline Value N(double n) { return Value::num(n); }
inline Value L(bool b) { return Value::logic(b); }
inline Value D(int y, int m, int d) { return Value::dateOf(dateFromYmd(y, m, d)); }
inline Value M(const std::string& s) { return Value::memo(s); }

class EditFixture : public test::Scenario {
protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        Scenario::SetUp();
        registerAllCommands();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
        SHOWBACKGR();
        snaps_ = std::make_unique<WaitSnapshots>();
    }
    void TearDown() override {
        snaps_.reset();
        SETKEY(kKeyF(2), nullptr);
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        std::filesystem::current_path(oldCwd_);
    }

    HeadlessBackend& h() { return session_->backend(); }

    // A failed ASSERT here ends only this helper, not the test that called it.
    static void makeTable(const std::string& file, const std::vector<FieldSpec>& fields,
                          const std::vector<Row>& rows) {
        ASSERT_TRUE(DBCREATE(file, fields));
        // Area 200 is used so that a table open in window 1's area 1 stays where it is.
        AreaSelection sel(200);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", false, false));
        for (const Row& r : rows) {
            DBAPPEND();
            // Fields count from 1, so with values Ann, nil, 5 fields 1 and 3 are written and field
            // 2 is skipped.
            for (size_t i = 0; i < r.values.size(); ++i)
                if (!r.values[i].isNil()) FIELDPUT(static_cast<int>(i) + 1, r.values[i]);
            if (r.deleted) DBDELETE();
        }
        DBCLOSEARE();
    }
    static void makeIndex(const std::string& file, const std::string& ntx, const std::string& key) {
        AreaSelection sel(200);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", false, false));
        // The key text serves twice, as the index's key and as the block that computes it: NAME
        // becomes {|| NAME}.
        ASSERT_TRUE(ORDCREATE(ntx, "", key, compileBlock("{|| " + key + "}")));
        DBCLOSEARE();
    }
    // The table open in window 1 (and its index, when given) as the Open
    // command and the Open index command leave it, drawn active.
    std::shared_ptr<QelViewit> openWindow(const std::string& file, const std::string& ntx = "") {
        DBSELECTAR(1);
        // EXPECT, not ASSERT, because ASSERT returns without a value and this function must return
        // one.
        EXPECT_TRUE(DBUSEAREA(false, "", file, "", true, false));
        std::vector<ViewField> fields;
        for (const FieldSpec& f : currentArea().structure()) fields.push_back({f.name, f.type, f.len, f.dec});
        std::string upper = file;
        // The window keeps the name in capitals, people.dbf as PEOPLE.DBF; the cast is needed
        // because toupper is undefined for negative chars.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        WINFILENAM(1, upper);
        WINVIEWFIE(1, STRU_LOAD(fields));
        WINVIEWSTR(1, fields);
        WINDOW_ACT(true);
        CURRENT_WI(1);
        if (!ntx.empty()) {
            std::string n = ntx;
            for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            WININDEXFI(1, {n});
            EXPECT_TRUE(ATTACHINDE(WININDEXFI(1)));
        }
        // Runs only after the window's file name, fields and indexes are set.
        runOpenWindow();
        DBGOTOP();
        WINOBJ()->Refresh = true;
        WINOBJ()->Stabilize();
        return WINOBJ();
    }
    // The main loop's dispatch of one command, then its next redraw.
    void command(int id) {
        EVENTPROCE(id);
        // The window is fetched after the dispatch, since the command may have changed it or left
        // none.
        if (std::shared_ptr<QelViewit> v = WINOBJ()) v->Stabilize();
    }

    static uint8_t ch(int r, int c) { return videoScreen().at(r, c).ch; }
    // Gives exactly len raw screen bytes, trailing blanks included, so line-drawing characters
    // compare by their byte values.
    static std::string cells(int r, int from, int len) {
        std::string s;
        for (int c = from; c < from + len; ++c) s += static_cast<char>(ch(r, c));
        return s;
    }
    // Field pos of record n, read in the window's area.
    static Value fieldOf(uint32_t n, int pos) {
        AreaSelection sel(1);
        // The record pointer is put back afterwards, so that a check between two commands does not
        // move the window's record.
        const uint32_t keep = RECNO();
        DBGOTO(n);
        Value v = FIELDGET(pos);
        DBGOTO(keep);
        return v;
    }
    static bool deletedOf(uint32_t n) {
        AreaSelection sel(1);
        const uint32_t keep = RECNO();
        DBGOTO(n);
        const bool d = DELETED();
        DBGOTO(keep);
        return d;
    }
    // Strips only blanks at the end; a string of nothing but blanks becomes empty.
    static std::string trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    TempDir dir_;
    std::filesystem::path oldCwd_;
    std::unique_ptr<WaitSnapshots> snaps_;
    ErrorBlock prevBlock_;
};

}  // namespace dovrel::test
