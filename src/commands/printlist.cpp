// The record and structure listings, their destination and the safe
// output around them.
#include "commands/printlist.h"

#include <algorithm>
#include <cstdio>

#include "platform/console/clock.h"
#include "platform/console/codepage.h"
#include "platform/console/keyboard.h"
#include "platform/console/printer.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/paths.h"
#include "platform/table/selectedarea.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"
#include "ui/codepages.h"
#include "ui/utils.h"
#include "platform/files/onexit.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

constexpr int kPageRecords = 55;
constexpr const char* kMemoText = "<  memo  >";

// What the listing writes goes out in one piece per line.
std::string& lineBuffer() {
    static std::string s;
    return s;
}

// The record-number prefix of the line DUMPRECORD writes next.
std::string& recnoPrefix() {
    static std::string s;
    return s;
}

// Printable ASCII: the same bytes in every code page and in UTF-8, and no
// control among them.
bool plainText(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

// Writes text (bytes of code page cp) as UTF-8, then the listing's own line
// end. A control byte in the text (ESC, BEL, a carriage return in a field)
// is written as the visible stand-in the export shows on a terminal, so a
// listing viewed on a terminal or sent to a printer never drives it, and a
// record stays one line. plain: the caller knows the text is plain.
void writeLine(std::string_view text, int cp, std::string_view lineEnd, bool plain = false) {
    std::string& out = lineBuffer();
    out.clear();
    if (plain || plainText(text))
        out.append(text);
    else
        out = visibleControls(codePageToUtf8(text, cp));
    out.append(lineEnd);
    QQOUT(out);
}

// n right-aligned in width (wider when it needs more places).
void appendNumber(std::string& out, uint64_t n, int width) {
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    if (width > len) out.append(static_cast<size_t>(width - len), ' ');
    while (len) out += digits[--len];
}

std::string dashes(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), '-'); }

int digits(uint32_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Puts the output settings back: printer off, print file closed, console
// on. Errors here are the ones already being reported (or a second failure
// of the same output), so they are let go.
void resetOutput() {
    const ErrorBlock outer = ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    for (auto step : {+[] { SET(kSetPrinter, false); }, +[] { SET(kSetPrintFile, "", false); },
                      +[] { SET(kSetConsole, true); }}) {
        try {
            step();
        } catch (const Break&) {
        } catch (const PrintCancelled&) {
            // The user ended a printer command that would not end: done.
        }
    }
    ERRORBLOCK(outer);
}

}  // namespace

// ---- destination ---------------------------------------------------------------

PrintDestination printDestination(std::string_view entry) {
    PrintDestination d;
    const std::string name = upperCase(trimBlanks(std::string(entry)));
    if (name.rfind("PRINTER", 0) == 0) {
        d.printer = true;
        d.label = name == "PRINTER" ? "PRINTER" : "FILE";
        return d;
    }
    d.file = name;
    if (pathName(name).find('.') == std::string::npos) d.file += '.';
    d.label = "FILE";
    return d;
}

std::string printingText(const PrintDestination& dest) { return "Printing to <" + dest.label + ">..."; }

bool printSafely(const PrintDestination& dest, const std::function<void()>& listing, bool* cancelled) {
    if (cancelled) *cancelled = false;
    const ErrorBlock previous = ERRORBLOCK([](ErrorObject& e) -> ErrorAnswer { throw Break{e}; });
    auto restore = onExit([&previous] {
        resetOutput();
        ERRORBLOCK(previous);
    });
    try {
        SET(kSetConsole, false);
        SET(kSetPrinter, true);
        if (!dest.printer) SET(kSetPrintFile, dest.file, false);
        listing();
        // Delivering the output is part of it: the last bytes written, the
        // file closed, the spooler's verdict.
        if (!dest.printer) SET(kSetPrintFile, "", false);
        SET(kSetPrinter, false);
        return true;
    } catch (const Break&) {
        // A listing broken off is not printed in part.
        if (dest.printer) cancelPrinter();
        return false;
    } catch (const PrintCancelled&) {
        // The printer command has been ended already.
        if (cancelled) *cancelled = true;
        return false;
    }
}

// ---- text out --------------------------------------------------------------------

void printText(std::string_view text) { writeLine(text, 437, {}); }

// The code page the current table's window shows its text in.
int listedCodePage() { return tableCodePage(currentArea()); }

// ---- record listing ----------------------------------------------------------------

int dumpWidth(const ViewField& field) {
    int value = field.len;
    switch (field.type) {
        case 'D': value = std::max(value, static_cast<int>(SETDATEFMT().size())); break;
        case 'L': value = 3; break;
        case 'M': value = 10; break;
        default: break;
    }
    return std::max(static_cast<int>(field.name.size()), value);
}

DumpLayout DUMPSETUP(const std::vector<ViewField>& fields) {
    DumpLayout layout;
    layout.codePage = listedCodePage();
    layout.fileName = WINFILENAM();
    layout.recnoWidth = std::max(6, digits(LASTREC()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const ViewField& f = fields[i];
        DumpColumn c;
        c.name = f.name;
        c.width = dumpWidth(f);
        std::string value;
        switch (f.type) {
            case 'N':
                value = "str(" + f.name + "," + std::to_string(f.len) + "," + std::to_string(f.dec) + ")";
                break;
            case 'D': value = "Dtoc(" + f.name + ")"; break;
            case 'L': value = "if(" + f.name + ", [.T.], [.F.] )"; break;
            case 'M': value = std::string("[") + kMemoText + "]"; break;
            default: value = f.name; break;
        }
        c.expr = "padr(" + value + "," + std::to_string(c.width) + ",[ ])";
        if (i + 1 < fields.size()) c.expr += "+[ | ]";
        c.block = compileBlock("{||" + c.expr + "}");
        WorkArea& a = currentArea();
        const int pos = a.used() ? a.fieldPos(f.name) : 0;
        if (pos > 0) {
            const FieldDesc& d = a.fields()[static_cast<size_t>(pos - 1)];
            if (d.type == f.type && static_cast<int>(d.len) == f.len && d.dec == f.dec) {
                c.pos = pos;
                c.type = d.type;
                c.len = static_cast<int>(d.len);
                c.dec = d.dec;
            }
        }
        layout.columns.push_back(std::move(c));
    }
    return layout;
}

void HEADDUMP(const DumpLayout& layout, const std::string& recOn, bool full) {
    const bool numbers = recOn == "Y";
    if (full) {
        writeLine("File: " + layout.fileName + " / Dovrel", 437, "\r\n\r\n");
        std::string names;
        if (numbers) names += padRight("Record", static_cast<size_t>(std::max(layout.recnoWidth, 0))) + "   ";
        for (size_t i = 0; i < layout.columns.size(); ++i) {
            if (i) names += "   ";
            names +=
                padRight(layout.columns[i].name, static_cast<size_t>(std::max(layout.columns[i].width, 0)), '-');
        }
        writeLine(names, 437, "\r\n");
    }
    std::string rule;
    if (numbers) rule += dashes(layout.recnoWidth) + " + ";
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        if (i) rule += " + ";
        rule += dashes(layout.columns[i].width);
    }
    writeLine(rule, 437, "\r\n", true);
}

void DUMPRECNO(const DumpLayout& layout, const std::string& recOn) {
    if (recOn != "Y") return;
    // Written with the record's line, which follows at once.
    std::string& prefix = recnoPrefix();
    appendNumber(prefix, RECNO(), layout.recnoWidth);
    prefix += " | ";
}

void DUMPRECORD(const DumpLayout& layout) {
    static std::string line;
    line.swap(recnoPrefix());
    recnoPrefix().clear();
    WorkArea& a = currentArea();
    const char* rec = a.record();
    // Only a table's text can hold bytes beyond ASCII: numbers, dates,
    // logicals and the separators never do.
    bool plain = true;
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const DumpColumn& c = layout.columns[i];
        if (c.pos == 0 || !rec) {
            const Value v = c.block->eval({});
            if (v.isChar()) line += v.s;
            plain = false;
            continue;
        }
        // The text the column's expression gives, made from the field's bytes
        // as the expression reads them.
        const size_t start = line.size();
        const char* p = rec + a.fields()[static_cast<size_t>(c.pos - 1)].offset;
        switch (c.type) {
            case 'C':
                line.append(p, static_cast<size_t>(c.len));
                plain = plain && plainText(std::string_view(p, static_cast<size_t>(c.len)));
                break;
            case 'N':
                // As the screen shows it: a value the field cannot show in its
                // width, and the overflow mark of asterisks, as stored.
                line += numericFieldText(p, static_cast<uint32_t>(c.len), c.dec);
                plain = plain && plainText(std::string_view(p, static_cast<size_t>(c.len)));
                break;
            case 'D': line += DTOC(dateFromDtos(std::string_view(p, static_cast<size_t>(c.len)))); break;
            case 'L': line += (*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y') ? ".T." : ".F."; break;
            default: line += kMemoText; break;
        }
        line.resize(start + static_cast<size_t>(c.width), ' ');
        if (i + 1 < layout.columns.size()) line += " | ";
    }
    writeLine(line, layout.codePage, "\r\n", plain);
}

void SHOWCOUNT(long count) {
    const int row = ROW(), col = COL();
    SETPOS(15, 43);
    std::string text;
    appendNumber(text, static_cast<uint64_t>(std::max(count, 0L)), 10);
    DISPOUT(text);
    SETPOS(row, col);
    // A long run shows its progress: the screen is presented now and then
    // (the clock is read every 64 records, the screen sent every 100 ms).
    static int64_t shownAt = -1;
    if ((count & 63) == 1) {
        const int64_t now = consoleClock().nowMs();
        if (shownAt < 0 || now < shownAt || now - shownAt >= 100) {
            presentScreen();
            shownAt = now;
        }
    }
}

long printRecords(const DumpLayout& layout, const std::string& recOn, const std::shared_ptr<CodeBlock>& forBlock,
                  const std::shared_ptr<CodeBlock>& whileBlock, long next) {
    recnoPrefix().clear();  // what a listing broken off left
    HEADDUMP(layout, recOn, true);
    long pageLines = 1, count = 1;
    auto each = blockOf([&] {
        SHOWCOUNT(count);
        ++count;
        DUMPRECNO(layout, recOn);
        DUMPRECORD(layout);
        if (pageLines >= kPageRecords) {
            HEADDUMP(layout, recOn, false);
            QQOUT("\f\r\n");
            HEADDUMP(layout, recOn, true);
            pageLines = 1;
        } else {
            ++pageLines;
        }
        return Value();
    });
    // The run stops at Esc: the keyboard is read once per record visited,
    // after the user's WHILE condition holds.
    auto stopAtEsc = blockOf([&] {
        if (whileBlock) {
            const Value v = whileBlock->eval({});
            if (!v.isLogic() || !v.l) return Value::logic(false);
        }
        return Value::logic(!escapePending());
    });
    DBEVAL(each, forBlock, stopAtEsc, next > 0 ? std::optional<long>(next) : std::nullopt, std::nullopt, next > 0);
    HEADDUMP(layout, recOn, false);
    // The final count is seen while the printer command finishes.
    presentScreen();
    return count - 1;
}

// ---- structure listing -------------------------------------------------------------

void printStructure(const std::string& fileName, const std::vector<ViewField>& fields) {
    auto line = [](const std::string& text) {
        QQOUT("\r\n");
        printText(text);
    };
    line("FILE STRUCTURE  /  Dovrel");
    line(dashes(14));
    line(fileName);
    line("");
    line("Name        Type  Len  Dec");
    line(dashes(26));
    for (const ViewField& f : fields) {
        line(padRight(f.name, 14) + padRight(std::string(1, f.type), 4) + padRight(std::to_string(f.len), 5) +
             std::to_string(f.dec));
        if (escapePending()) break;
    }
    line(dashes(26));
    EJECT();
}

}  // namespace dovrel
