// The base of every scenario test: the program on the headless screen, in
// the state it has when it starts.
//
// SetUp starts a headless session of rows() rows (none when rows() is 0:
// the test starts one with startSession), empties the command registry and
// takes the menu tree and key map back to the program's own
// (resetCommandSet: MAIN then registers every module's commands; a test may
// register its own first) and puts every module's state back
// (resetProgramState). TearDown
// does the same again, so that no table stays open and no state leaks into
// the next test of the same program. A fixture that adds its own set-up
// calls Scenario::SetUp() first, and Scenario::TearDown() before it undoes
// its own set-up (so tables close while its folder and error block are
// still in place).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <utility>

#include "platform/console/backend.h"
#include "shell/modules.h"
#include "ui/registry.h"

namespace dovrel::test {

class Scenario : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("USE");
        if (rows() > 0) startSession(rows());
        resetCommandSet();
        resetProgramState();
    }
    void TearDown() override {
        resetProgramState();
        resetCommandSet();
        unsetenv("USE");
    }
    // The rows of the session SetUp starts; 0 for none.
    virtual int rows() const { return 25; }

    // Starts the headless session anew (the one running, if any, ends
    // first: two sessions must not overlap).
    void startSession(int rows, bool color = true, bool mouse = true) {
        session_.reset();
        session_ = startHeadless(rows, color, mouse);
    }
    HeadlessBackend& backend() { return session_->backend(); }

    // Gives the registered record of id another handler, keeping its
    // routine name, dispatch group and marks: the program's own command as
    // the main loop sees it, doing what the test needs.
    static void replaceHandler(int id, CommandHandler handler) {
        const Command* record = findCommand(id);
        ASSERT_NE(record, nullptr) << "no record for command " << id;
        Command copy = *record;
        copy.handler = std::move(handler);
        registerCommand(std::move(copy));
    }

    std::unique_ptr<HeadlessSession> session_;
};

}  // namespace dovrel::test
