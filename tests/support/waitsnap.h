// A test helper: the screen as it stood at every wait for input.
//
// Dialogs take their screen region back before they return, so a test sees
// what the user saw by recording the video memory whenever the console
// waits (the console runs its wait tickers once before every wait). A
// snapshot is screenRows() of support/screenread.h.
#pragma once

#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "support/screenread.h"

namespace dovrel::test {

class WaitSnapshots {
public:
    WaitSnapshots() {
        id_ = addWaitTicker([this] {
            std::string now = screenRows();
            if (shots_.empty() || shots_.back() != now) shots_.push_back(std::move(now));
        });
    }
    ~WaitSnapshots() { removeWaitTicker(id_); }
    WaitSnapshots(const WaitSnapshots&) = delete;
    WaitSnapshots& operator=(const WaitSnapshots&) = delete;

    const std::vector<std::string>& shots() const { return shots_; }
    // The first snapshot holding text, or "" when none does.
    std::string with(const std::string& text) const {
        for (const auto& s : shots_)
            if (s.find(text) != std::string::npos) return s;
        return {};
    }
    bool seen(const std::string& text) const { return !with(text).empty(); }
    // Row r of a snapshot.
    static std::string row(const std::string& shot, int r) { return snapshotRow(shot, r); }
    // The row of a snapshot that holds text, -1 when none.
    static int rowOf(const std::string& shot, const std::string& text) {
        for (int r = 0;; ++r) {
            std::string line = row(shot, r);
            if (line.empty()) return -1;
            if (line.find(text) != std::string::npos) return r;
        }
    }
    void clear() { shots_.clear(); }

private:
    int id_;
    std::vector<std::string> shots_;
};

}  // namespace dovrel::test
