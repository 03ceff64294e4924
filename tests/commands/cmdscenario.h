// A scenario fixture for the database commands: a temporary folder as the
// working directory, the headless screen, the program's own commands and
// error handler, the screen recorded at every wait, and small tables built
// with the engine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "shell/eventloop.h"
#include "support/scenario.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/errorsys.h"
#include "ui/registry.h"

namespace dovrel::test {

class CommandScenario : public Scenario {
protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        Scenario::SetUp();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
        snaps_ = std::make_unique<WaitSnapshots>();
    }
    void TearDown() override {
        for (int id : tickers_) removeWaitTicker(id);
        snaps_.reset();
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        std::filesystem::current_path(oldCwd_);
    }

    // A table of the given fields; each row of values fills the fields in
    // order, every value given as the text an expression would read
    // ("'Adams'", "42", "CTOD('01/02/03')", ".T.").
    static void table(const std::string& file, const std::vector<FieldSpec>& fields,
                      const std::vector<std::vector<std::string>>& rows) {
        ASSERT_TRUE(DBCREATE(file, fields));
        AreaSelection area(100);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", false, false));
        for (const auto& row : rows) {
            DBAPPEND();
            for (size_t i = 0; i < row.size() && i < fields.size(); ++i)
                FIELDPUT(static_cast<int>(i) + 1, evalExpr(row[i]));
        }
        DBCLOSEARE();
    }
    // An index of file on key, written by the engine.
    static void index(const std::string& file, const std::string& ntx, const std::string& key) {
        AreaSelection area(100);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", false, false));
        ASSERT_TRUE(ORDCREATE(ntx, "", key, compileBlock("{|| " + key + "}")));
        DBCLOSEARE();
    }

    HeadlessBackend& h() { return session_->backend(); }
    // The program started with these words, the script run to its end.
    void run(const std::vector<std::string>& words) { MAIN(words); }
    const WaitSnapshots& snaps() const { return *snaps_; }
    std::string lastShot() const { return snaps_->shots().empty() ? std::string() : snaps_->shots().back(); }
    // Runs fn once, at the first wait whose screen holds text (the keys it
    // scripts come after everything already scripted).
    void onceSeen(const std::string& text, std::function<void()> fn) {
        auto done = std::make_shared<bool>(false);
        tickers_.push_back(addWaitTicker([this, text, fn, done] {
            if (*done || screenRows().find(text) == std::string::npos) return;
            *done = true;
            fn();
        }));
    }

    TempDir dir_;
    std::filesystem::path oldCwd_;
    std::unique_ptr<WaitSnapshots> snaps_;
    ErrorBlock prevBlock_;
    std::vector<int> tickers_;
};

}  // namespace dovrel::test
