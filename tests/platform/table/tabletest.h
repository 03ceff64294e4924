// Helpers for the table-engine tests: an error block that records every
// error object and answers Default, and small table builders.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/files/error.h"
#include "platform/table/selectedarea.h"
#include "support/testenv.h"

namespace dovrel::test {

// Installs a recording error block for the life of the object and closes
// every work area at both ends, so that tests never see each other's tables.
class ErrorLog {
public:
    ErrorLog() {
        DBCLOSEALL();
        previous_ = ERRORBLOCK([this](ErrorObject& e) {
            errors.push_back(e);
            return ErrorAnswer::byDefault();
        });
    }
    ~ErrorLog() {
        DBCLOSEALL();
        ERRORBLOCK(previous_);
    }
    int lastCode() const { return errors.empty() ? 0 : errors.back().GENCODE; }
    std::vector<ErrorObject> errors;

private:
    ErrorBlock previous_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The structure most tests use: NAME C(10), AMOUNT N(8,2), BORN D, OK L.
inline std::vector<FieldSpec> smallStructure(bool memo = false) {
    std::vector<FieldSpec> s = {
        {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    if (memo) s.push_back({"NOTES", 'M', 10, 0});
    return s;
}

// Creates a table of `names` (one record each; AMOUNT = position) and
// leaves it closed.
inline void makeTable(const std::string& path, const std::vector<std::string>& names, bool memo = false) {
    ASSERT_TRUE(DBCREATE(path, smallStructure(memo)));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "MAKE", false));
    for (size_t i = 0; i < names.size(); ++i) {
        DBAPPEND();
        FIELDPUT(1, Value::chr(names[i]));
        FIELDPUT(2, Value::num(static_cast<double>(i + 1)));
    }
    DBCLOSEARE();
}

}  // namespace dovrel::test
