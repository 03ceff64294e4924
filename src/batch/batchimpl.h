// What the batch commands share: a session that routes the engine's errors
// into messages and exit statuses instead of the interactive error handler,
// opens the table, shows progress, and gives everything back when it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "platform/console/codepage.h"
#include "platform/files/error.h"

namespace dovrel::batch {

// One batch command's stay in the engine. While it lives, the error block
// records each failure and answers Default (so failures take their quiet
// failure path), the expression services are installed, and index
// building reports progress when asked. On destruction it closes the area
// it opened and restores the previous error block and selection.
class Session {
public:
    explicit Session(const BatchStreams& io);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const BatchStreams& io() const { return io_; }

    // Prints "dovrel: " + text on the error stream and returns status.
    int fail(int status, const std::string& text);
    // The first failure recorded since the last clearError(), if any.
    const std::optional<ErrorObject>& error() const { return error_; }
    void clearError() { error_.reset(); }
    // Reports the recorded failure (or `fallback` when none was recorded)
    // about `file`, and returns its status.
    int failFromError(const std::string& file, const std::string& fallback);
    // Same for a Break that ended an operation.
    int failFromBreak(const Break& b, const std::string& file);

    // Opens the table named as typed in a free area and selects it.
    // Exclusive opens are for changes; otherwise read-only and shared.
    // Returns kBatchOk or the status after printing the message.
    int openTable(const std::string& typed, bool exclusive);
    const std::string& tablePath() const { return path_; }

    // Adds an index file to the open table's orders (status as openTable).
    // With report false a failure is not printed: it stays in error().
    int addIndex(const std::string& typed, bool report = true);

    // Progress of index building on the error stream when io().progress.
    void progressLabel(const std::string& label);
    void progressDone();

private:
    BatchStreams io_;
    ErrorBlock previous_;
    int previousArea_ = 1;
    int area_ = 0;  // the area opened, 0 when none
    std::string path_;
    std::optional<ErrorObject> error_;
    std::string label_;
    int lastPercent_ = -1;
};

// The status a recorded engine or expression failure stands for.
int statusOf(const ErrorObject& e);
// "FILE: description" for a failure (the file from the error when it names one).
std::string describe(const ErrorObject& e, const std::string& file);

// Command-line words of one batch command: options with a value ("--for
// EXPR" or "--for=EXPR"), flags, and the plain words in order.
struct Words {
    std::vector<std::string> plain;
    std::vector<std::pair<std::string, std::string>> values;  // option, value
    std::vector<std::string> flags;
    std::string error;  // not empty: the words are wrong
};
Words splitWords(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                 const std::vector<std::string>& flagOptions);

// Bytes shown in a message: printable ASCII as is, others as \xNN.
std::string showBytes(const char* p, size_t n);

// Text for a terminal (see codepage.h): data can never drive it.
using dovrel::visibleControls;
// True when f is a terminal.
bool isTerminal(std::FILE* f);

}  // namespace dovrel::batch
