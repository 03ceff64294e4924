// The error handler: quiet answers for the expected failures of a
// shared-drive program, a popup for damaged files, and the Quit / Retry /
// Default question for everything else.
#include "ui/errorsys.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/console/screen.h"
#include "platform/files/process.h"
#include "platform/table/selectedarea.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/popup.h"

namespace dovrel {

namespace {

std::string number(long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", v);
    return buf;
}

// The reason of an error as one more popup line ("" when it has none),
// cut to fit the screen.
std::string reasonLine(const ErrorObject& err) {
    if (!err.DESCRIPTIO || err.DESCRIPTIO->empty()) return "";
    std::string why = *err.DESCRIPTIO;
    for (char& c : why)
        if (c == '\\' || c == '\r' || c == '\n') c = ' ';
    const size_t room = static_cast<size_t>(std::max(10, MAXCOL() - 14));
    if (why.size() > room) why = why.substr(0, room - 3) + "...";
    return "\\n" + why;
}

}  // namespace

void ERRORSYS() {
    ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
}

std::string ERRORMESSA(const ErrorObject& err) {
    std::string msg = err.SEVERITY > 1 ? "Error " : "Warning ";
    msg += err.SUBSYSTEM ? *err.SUBSYSTEM : std::string("???");
    msg += err.SUBCODE ? "/" + number(*err.SUBCODE) : std::string("/???");
    if (err.DESCRIPTIO) msg += "  " + *err.DESCRIPTIO;
    if (!err.FILENAME.empty())
        msg += ": " + err.FILENAME;
    else if (!err.OPERATION.empty())
        msg += ": " + err.OPERATION;
    return msg;
}

std::string BAILOUT() {
    CLOCK("off");
    return "";
}

std::string quitText(const ErrorObject& err) {
    std::string msg = ERRORMESSA(err);
    if (err.OSCODE != 0) msg += " (DOS Error " + number(err.OSCODE) + ") ";
    std::string out = "\r\n" + msg;
    // The routine stack, from the routine that raised the error outward.
    for (int level = 0;; ++level) {
        std::string name = PROCNAME(level);
        if (name.empty()) break;
        out += "\r\nCalled from " + name + "(" + number(PROCLINE(level)) + ")  ";
    }
    return out;
}

ErrorAnswer DEFERROR(ErrorObject& err) {
    // Division by zero: the failed operation yields 0.
    if (err.GENCODE == EG_ZERODIV) return ErrorAnswer::number(0);
    // A table held by another user: the open fails quietly and the caller
    // asks its own retry question.
    if (err.GENCODE == EG_OPEN && err.OSCODE == kOsSharingViolation && err.CANDEFAULT) {
        NETERR(true);
        return ErrorAnswer::byDefault();
    }
    // A damaged file or a table of a layout not read here: tell, with the
    // reason on a line of its own, then abandon the operation.
    if (err.GENCODE == EG_CORRUPTION) {
        QELPOPUP("\\nUnable to Open File" + reasonLine(err) + "\\nPress any key to continue...\\n", POPUP_COLO(),
                 5);
        throw Break{err};
    }
    // A change, lock or exclusive open of a table that may not be changed:
    // tell why, and the request fails (the locking requests then ask no
    // retry question, and nothing is written).
    if (err.GENCODE == EG_READONLY && err.CANDEFAULT) {
        QELPOPUP("\\nThis table is read-only" + reasonLine(err) + "\\nPress any key to continue...\\n",
                 POPUP_COLO(), 5);
        return ErrorAnswer::byDefault();
    }
    if (err.GENCODE == EG_APPENDLOCK && err.CANDEFAULT) {
        NETERR(true);
        return ErrorAnswer::byDefault();
    }

    std::string msg = ERRORMESSA(err);
    std::vector<std::string> choices{"Quit"};
    if (err.CANRETRY) choices.push_back("Retry");
    if (err.CANDEFAULT) choices.push_back("Default");
    std::string shown = msg;
    if (err.OSCODE != 0) shown += ";(DOS Error " + number(err.OSCODE) + ")";

    int answer = 0;
    do {
        answer = ALERT(shown, choices);
    } while (answer == 0);
    if (answer >= 1 && answer <= static_cast<int>(choices.size())) {
        const std::string& c = choices[static_cast<size_t>(answer - 1)];
        if (c == "Retry") return ErrorAnswer::retry();
        if (c == "Default") return ErrorAnswer::byDefault();
    }

    // Quit: the message on a cleared screen, exit code 1. The text goes to
    // the error output once main has given the terminal back.
    SCROLL();
    SETPOS(0, 0);
    ERRORLEVEL(1);
    BAILOUT();
    throw QuitRequest{1, quitText(err)};
}

}  // namespace dovrel
