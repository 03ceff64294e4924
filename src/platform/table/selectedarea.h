// The xBase functions over the selected work area: opening and selecting
// areas, structure, movement, changes, scoped walks (DBEVAL, DBLOCATE),
// locks and NETERR. Each acts on the area SELECT() names; the WorkArea
// class they work through, and its failures, are in workarea.h.
//
// Code blocks passed to DBEVAL and DBLOCATE are std::shared_ptr<CodeBlock>
// (an empty pointer means "none"); blockOf() wraps a C++ lambda.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/fielddesc.h"
#include "platform/table/workarea.h"
#include "platform/value/value.h"

namespace dovrel {

// Wraps a C++ callable as a code block (for DBEVAL, DBLOCATE and tests).
std::shared_ptr<CodeBlock> blockOf(std::function<Value()> fn);

// ---- areas ----
// Opens file into the selected area (or the lowest free area when newArea),
// closing what the area held. Returns true on success; after a refused open
// the area is left unused and NETERR() is true. An exclusive read-only open
// of a file this user may not write is taken as shared. The default alias is the file's base
// name in upper case; an alias already used elsewhere is not refused, and
// the lowest area holding it answers to it.
// driver is accepted for the family's signature ("" or "DBFNTX").
bool DBUSEAREA(bool newArea, const std::string& driver, const std::string& file, const std::string& alias = "",
               bool shared = true, bool readOnly = false);
// After a refused DBUSEAREA: true when the refusal was another user's hold
// on the table (the one refusal that waiting and trying again can mend);
// false after a missing, damaged or unreadable file.
bool openRefusedByOthers();
void DBCLOSEARE();
void DBCLOSEALL();
void DBSELECTAR(int n);                     // 0 selects the lowest free area
void DBSELECTAR(const std::string& alias);  // an unknown alias raises 15
int SELECT();                               // the selected area's number
int SELECT(const std::string& alias);       // the alias's area, 0 when not open
std::string ALIAS(int area = 0);            // "" when unused

// Selects work area n for the length of a scope and gives the previously
// selected area back on every path, also when an error unwinds it.
class AreaSelection {
public:
    explicit AreaSelection(int n) : previous_(SELECT()) {
        if (n != previous_) DBSELECTAR(n);
    }
    ~AreaSelection() {
        if (SELECT() != previous_) DBSELECTAR(previous_);
    }
    AreaSelection(const AreaSelection&) = delete;
    AreaSelection& operator=(const AreaSelection&) = delete;

private:
    int previous_;
};

// Creates a table (and a DBT when it has memo fields). Raises 20 on failure
// and on an invalid structure; returns whether the file was made.
bool DBCREATE(const std::string& file, const std::vector<FieldSpec>& fields);
bool DBCREATE(const std::string& file, const Value& structArray);

// ---- structure ----
Value DBSTRUCT();  // array of {name, type, len, dec}
int FCOUNT();
std::string FIELDNAME(int pos);  // "" out of range
int FIELDPOS(const std::string& name);
Value FIELDGET(int pos);
Value FIELDPUT(int pos, const Value& v);
// A get/set block for field `name` of area `area`: called without an
// argument it gives the field's value, with one it stores it.
std::shared_ptr<CodeBlock> FIELDWBLOC(const std::string& name, int area);

// ---- movement ----
void DBGOTOP();
void DBGOBOTTOM();
void DBGOTO(long recno);
void DBSKIP(long n = 1);
// Seeks key in the controlling order (written with the index orders).
bool DBSEEK(const Value& key, bool softSeek = false);
uint32_t RECNO();
uint32_t LASTREC();
uint32_t RECCOUNT();
bool BOF();
// EOF() cannot be a C++ name (the C library defines EOF as a macro), so the
// end-of-file test is spelled DBEOF().
bool DBEOF();
bool FOUND();
bool DELETED();

// ---- changes ----
void DBAPPEND();
void DBDELETE();
void DBRECALL();
void DBCOMMIT();
void DBPACK();
void DBZAP();

// Runs block on the records selected by the scope: it starts at the current
// record when whileBlock, next or rest is given (or at `record` alone when a
// record is given), else at the first; FOR selects, WHILE stops the run,
// next counts records visited.
void DBEVAL(const std::shared_ptr<CodeBlock>& block, const std::shared_ptr<CodeBlock>& forBlock = nullptr,
            const std::shared_ptr<CodeBlock>& whileBlock = nullptr, std::optional<long> next = std::nullopt,
            std::optional<uint32_t> record = std::nullopt, bool rest = false);
// Searches for the first record where forBlock holds, with the same scope
// rules as DBEVAL (starting at the current record when rest is true).
// FOUND() tells the result; without a match the pointer is left at the
// end of the scope (EOF at the end of the file).
bool DBLOCATE(const std::shared_ptr<CodeBlock>& forBlock, const std::shared_ptr<CodeBlock>& whileBlock = nullptr,
              std::optional<long> next = std::nullopt, std::optional<uint32_t> record = std::nullopt,
              bool rest = false);
// DBLOCATE(forBlock, nullptr, nullopt, nullopt, true) (the first record
// from the current one on, in the controlling order, where forBlock holds)
// for a forBlock that changes nothing, so that which record it finds cannot
// depend on the order records are tested in. With an index controlling,
// every record is tested in file order (reading the table in blocks) and
// the first match in index order is then found by stepping the index
// alone, reading only the records that matched; without one it is the
// plain walk. stop is asked before each record is tested (at most once
// per record); when it answers true the search ends there with FOUND()
// false and the pointer back on the record it started from. An error the
// block raises on any record (or a failed read) abandons the file-order
// test before the error block is told, and the plain walk in index order
// runs instead, so the error is met where that walk meets it.
bool DBLOCANY(const std::shared_ptr<CodeBlock>& forBlock, const std::function<bool()>& stop);

// ---- locks ----
bool RLOCK();
bool LOCK();
bool FLOCK();
void DBUNLOCK();
bool NETERR();
bool NETERR(bool value);

}  // namespace dovrel
