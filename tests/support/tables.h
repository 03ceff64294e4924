// Small tables for tests, written through the engine: a structure and its
// records given as values, some records marked deleted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/table/selectedarea.h"

namespace dovrel::test {

// Creates the table at path with `fields` and one record per row (a NIL
// value leaves its field blank), marks the records numbered in `deleted`,
// and leaves it open for exclusive use in the selected work area, on its
// first record.
inline void fillTable(const std::string& path, const std::vector<FieldSpec>& fields,
                      const std::vector<std::vector<Value>>& rows, const std::vector<int>& deleted = {}) {
    ASSERT_TRUE(DBCREATE(path, fields));
    ASSERT_TRUE(DBUSEAREA(false, "", path, "", false, false));
    for (const std::vector<Value>& row : rows) {
        DBAPPEND();
        for (size_t i = 0; i < row.size(); ++i)
            if (!row[i].isNil()) FIELDPUT(static_cast<int>(i) + 1, row[i]);
    }
    for (int d : deleted) {
        DBGOTO(d);
        DBDELETE();
    }
    DBCOMMIT();
    DBGOTOP();
}

}  // namespace dovrel::test
