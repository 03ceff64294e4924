// --export: the records of a table, in natural or index order, selected by
// FOR and WHILE conditions, written to the output as CSV (RFC 4180, header
// row, CRLF), TSV (header row, \t \n \r \\ escaped) or JSON (an array of one
// object per record), all in UTF-8.
//
// Values: character fields without their trailing blanks; numbers as the
// table writes them (in JSON made valid JSON numbers, null when blank or
// unreadable); dates as YYYY-MM-DD; logicals true/false (empty or null when
// unset); memo texts whole. Nothing is written to the table or its files:
// it is opened read-only and shared.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batchimpl.h"
#include "platform/console/codepage.h"
#include "platform/expr/expr.h"
#include "platform/files/fileio.h"
#include "platform/files/text.h"
#include "platform/table/movesnapshot.h"
#include "platform/table/workarea.h"
#include "platform/value/value.h"

namespace dovrel {

namespace {

using batch::Session;

enum class Format { Csv, Tsv, Json };

// One exported value: text to be quoted, a bare token (number, true,
// false) or nothing.
struct Cell {
    enum Kind { Text, Bare, Null } kind = Null;
    std::string text;
};

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

std::string_view trimBoth(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return trimRight(s);
}

// A number's text as JSON accepts it ("-.5" -> "-0.5", "7." -> "7",
// "+007" -> "7", "3.85141393728e+008" kept, since JSON takes the exponent
// form as it is); "" when the text is not a number.
std::string jsonNumber(std::string_view s) {
    std::string out;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        if (s[i] == '-') out += '-';
        ++i;
    }
    size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::string_view intPart = s.substr(intStart, i - intStart);
    std::string_view fracPart;
    if (i < s.size() && s[i] == '.') {
        size_t f = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracPart = s.substr(f, i - f);
    }
    std::string_view expPart;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E') && !(intPart.empty() && fracPart.empty())) {
        size_t e = i++;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        size_t digitsAt = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == digitsAt) return "";
        expPart = s.substr(e, i - e);
    }
    if (i != s.size() || (intPart.empty() && fracPart.empty())) return "";
    while (intPart.size() > 1 && intPart.front() == '0') intPart.remove_prefix(1);
    out += intPart.empty() ? std::string_view("0") : intPart;
    if (!fracPart.empty()) {
        out += '.';
        out += fracPart;
    }
    if (out == "-0" || out.compare(0, 3, "-0.") == 0) {
        // Keep the sign only when a digit after the point is not zero.
        bool zero = fracPart.find_first_not_of('0') == std::string_view::npos;
        bool intZero = intPart.find_first_not_of('0') == std::string_view::npos;
        if (zero && intZero) out.erase(0, 1);
    }
    out += expPart;
    return out;
}

bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

class Exporter {
public:
    Exporter(Session& s, Format f, int cp, bool withDeleted)
        : s_(s), format_(f), cp_(cp), withDeleted_(withDeleted), toTerminal_(batch::isTerminal(s.io().out)) {}

    std::vector<int> columns;  // 1-based field positions

    void header(WorkArea& a) {
        std::vector<Cell> cells;
        if (withDeleted_) cells.push_back({Cell::Text, "_DELETED"});
        for (int pos : columns) {
            Cell c{Cell::Text, ""};
            appendAsUtf8(c.text, a.fields()[pos - 1].name, cp_);
            if (toTerminal_) c.text = batch::visibleControls(c.text);
            cells.push_back(std::move(c));
        }
        names_.clear();
        for (const Cell& c : cells) names_.push_back(c.text);
        if (format_ == Format::Json)
            buf_ += "[";
        else
            writeRow(cells);
    }

    void record(WorkArea& a) {
        cells_.clear();
        const char* rec = a.record();
        if (withDeleted_) cells_.push_back({Cell::Bare, a.deleted() ? "true" : "false"});
        for (int pos : columns) {
            cells_.push_back(cell(a, pos, rec));
            // On a terminal the data's control bytes show, and do nothing.
            if (toTerminal_) cells_.back().text = batch::visibleControls(cells_.back().text);
        }
        writeRow(cells_);
        ++rows_;
    }

    void finish() {
        if (format_ == Format::Json) buf_ += rows_ ? "\n]\n" : "]\n";
    }

    // Writes what is buffered when it is large (or always); false when the
    // output refused it.
    bool flush(bool always) {
        if (!always && buf_.size() < (1u << 20)) return true;
        // The output may block (a pipe to a slow reader): no index stays
        // held while it does.
        MoveSnapshot::letGo();
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), s_.io().out) != buf_.size()) return false;
        buf_.clear();
        return true;
    }

private:
    Cell cell(WorkArea& a, int pos, const char* rec) {
        const FieldDesc& f = a.fields()[pos - 1];
        std::string_view raw(rec + f.offset, f.len);
        Cell c;
        switch (f.type) {
            case 'C': {
                c.kind = Cell::Text;
                appendAsUtf8(c.text, trimRight(raw), cp_);
                break;
            }
            case 'N': {
                std::string_view t = trimBoth(raw);
                if (t.empty()) break;
                if (format_ == Format::Json) {
                    c.text = jsonNumber(t);
                    c.kind = c.text.empty() ? Cell::Null : Cell::Bare;
                } else {
                    c.kind = Cell::Bare;
                    c.text.assign(t);
                }
                break;
            }
            case 'D': {
                if (raw.size() < 8 || !digits(raw.substr(0, 8))) break;
                int y = std::stoi(std::string(raw.substr(0, 4)));
                int m = std::stoi(std::string(raw.substr(4, 2)));
                int d = std::stoi(std::string(raw.substr(6, 2)));
                if (!validYmd(y, m, d)) break;
                c.kind = Cell::Text;
                c.text.reserve(10);
                c.text.append(raw.substr(0, 4))
                    .append(1, '-')
                    .append(raw.substr(4, 2))
                    .append(1, '-')
                    .append(raw.substr(6, 2));
                break;
            }
            case 'L': {
                char b = raw.empty() ? ' ' : raw[0];
                if (std::strchr("TtYy", b) && b)
                    c = {Cell::Bare, "true"};
                else if (std::strchr("FfNn", b) && b)
                    c = {Cell::Bare, "false"};
                break;
            }
            case 'M': {
                c.kind = Cell::Text;
                if (trimBoth(raw).empty()) break;
                Value v = a.fieldGet(pos);
                appendAsUtf8(c.text, v.s, cp_);
                break;
            }
            default: c.kind = Cell::Text; appendAsUtf8(c.text, trimRight(raw), cp_);
        }
        return c;
    }

    void writeRow(const std::vector<Cell>& cells) {
        switch (format_) {
            case Format::Csv:
                // A row of one empty value is written as "": an empty line is
                // no row at all to CSV readers.
                if (cells.size() == 1 && cells[0].text.empty()) {
                    buf_ += "\"\"\r\n";
                    break;
                }
                for (size_t i = 0; i < cells.size(); ++i) {
                    if (i) buf_ += ',';
                    csvField(cells[i]);
                }
                buf_ += "\r\n";
                break;
            case Format::Tsv:
                for (size_t i = 0; i < cells.size(); ++i) {
                    if (i) buf_ += '\t';
                    tsvField(cells[i].text);
                }
                buf_ += '\n';
                break;
            case Format::Json:
                buf_ += rows_ ? ",\n{" : "\n{";
                for (size_t i = 0; i < cells.size(); ++i) {
                    if (i) buf_ += ',';
                    jsonString(names_[i]);
                    buf_ += ':';
                    if (cells[i].kind == Cell::Text)
                        jsonString(cells[i].text);
                    else if (cells[i].kind == Cell::Bare)
                        buf_ += cells[i].text;
                    else
                        buf_ += "null";
                }
                buf_ += '}';
                break;
        }
    }

    void csvField(const Cell& c) {
        const std::string& t = c.text;
        bool plain = true;
        for (char ch : t)
            if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') {
                plain = false;
                break;
            }
        if (plain) {
            buf_ += t;
            return;
        }
        buf_ += '"';
        // Each quote doubled; the text between quotes goes across whole.
        for (size_t from = 0;;) {
            size_t q = t.find('"', from);
            if (q == std::string::npos) {
                buf_.append(t, from, std::string::npos);
                break;
            }
            buf_.append(t, from, q + 1 - from);
            buf_ += '"';
            from = q + 1;
        }
        buf_ += '"';
    }

    void tsvField(const std::string& t) {
        for (char ch : t) {
            switch (ch) {
                case '\t': buf_ += "\\t"; break;
                case '\n': buf_ += "\\n"; break;
                case '\r': buf_ += "\\r"; break;
                case '\\': buf_ += "\\\\"; break;
                default: buf_ += ch;
            }
        }
    }

    void jsonString(const std::string& t) {
        buf_ += '"';
        for (char ch : t) {
            auto u = static_cast<unsigned char>(ch);
            switch (ch) {
                case '"': buf_ += "\\\""; break;
                case '\\': buf_ += "\\\\"; break;
                case '\n': buf_ += "\\n"; break;
                case '\r': buf_ += "\\r"; break;
                case '\t': buf_ += "\\t"; break;
                default:
                    if (u < 0x20) {
                        char e[8];
                        std::snprintf(e, sizeof e, "\\u%04X", u);
                        buf_ += e;
                    } else {
                        buf_ += ch;
                    }
            }
        }
        buf_ += '"';
    }

    Session& s_;
    Format format_;
    int cp_;
    bool withDeleted_;
    bool toTerminal_;  // standard output is a terminal: controls are shown, not sent
    std::string buf_;
    std::vector<std::string> names_;
    std::vector<Cell> cells_;
    uint64_t rows_ = 0;
};

// The language-driver byte of the table file (0 when unreadable).
uint8_t driverByte(const std::string& path) {
    uint8_t b = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(f, 29, SEEK_SET) == 0 && std::fread(&b, 1, 1, f) != 1) b = 0;
        std::fclose(f);
    }
    return b;
}

// A failure inside a condition is the condition's fault, unless the table
// failed under it.
int statusOfCondition(const ErrorObject& e) {
    if (e.SUBSYSTEM && *e.SUBSYSTEM == "BASE") return kBatchUsage;
    return batch::statusOf(e);
}

// Compiles a condition; "" or the message.
std::string compileCondition(const std::string& option, const std::string& text, ExprPtr& out) {
    CompileResult r = compileExpr(text);
    if (!r) {
        std::string why = r.error.DESCRIPTIO ? *r.error.DESCRIPTIO : "syntax error";
        return option + " " + text + ": " + why;
    }
    std::string t = TYPE(text);
    if (t != "L" && t != "UI") {
        if (t == "U" || t == "UE") {
            // TYPE found it safe to evaluate, so evaluating it once more
            // only fetches the reason.
            Value v;
            ErrorObject err;
            std::string why = "cannot be evaluated";
            if (!tryEvalExpr(text, v, &err) && err.DESCRIPTIO && !err.DESCRIPTIO->empty()) {
                why = *err.DESCRIPTIO;
                if (!err.OPERATION.empty()) why += " (" + err.OPERATION + ")";
            }
            return option + " " + text + ": " + why;
        }
        return option + " " + text + ": gives a value of type " + t + ", not a logical one";
    }
    out = r.expr;
    return "";
}

}  // namespace

int batchExport(const std::vector<std::string>& args, const BatchStreams& io) {
    Session s(io);
    batch::Words w = batch::splitWords(args, {"--index", "--for", "--while", "--fields", "--format", "--codepage"},
                                       {"--deleted"});
    const char* usage =
        "usage: dovrel --export TABLE [--index FILE.NTX] [--for EXPR] [--while EXPR] [--fields A,B,...]"
        " [--format csv|tsv|json] [--codepage N] [--deleted]";
    if (!w.error.empty()) return s.fail(kBatchUsage, "--export: " + w.error + "\n" + usage);
    if (w.plain.size() != 1)
        return s.fail(kBatchUsage, std::string(w.plain.empty() ? "--export: no table named"
                                                               : "--export: more than one table named") +
                                       "\n" + usage);
    std::string index, forText, whileText, fieldsText, formatText = "csv", cpText;
    for (const auto& [name, value] : w.values) {
        if (name == "--index")
            index = value;
        else if (name == "--for")
            forText = value;
        else if (name == "--while")
            whileText = value;
        else if (name == "--fields")
            fieldsText = value;
        else if (name == "--format")
            formatText = value;
        else if (name == "--codepage")
            cpText = value;
    }
    Format format;
    std::string f = upperCase(formatText);
    if (f == "CSV")
        format = Format::Csv;
    else if (f == "TSV")
        format = Format::Tsv;
    else if (f == "JSON")
        format = Format::Json;
    else
        return s.fail(kBatchUsage, "--format " + formatText + ": not one of csv, tsv, json");
    int cp = 0;
    if (!cpText.empty()) {
        std::string n = upperCase(cpText);
        if (n.compare(0, 2, "CP") == 0) n.erase(0, 2);
        if (digits(n) && n.size() <= 6) cp = std::stoi(n);
        if (!codePageKnown(cp))
            return s.fail(kBatchUsage,
                          "--codepage " + cpText + ": not a known code page (" + knownCodePagesText() + ")");
    }
    bool withDeleted = false;
    for (const auto& fl : w.flags) withDeleted |= fl == "--deleted";

    if (int st = s.openTable(w.plain[0], false)) return st;
    const std::string& path = s.tablePath();
    if (cp == 0) {
        uint8_t driver = driverByte(path);
        cp = codePageOfDriver(driver);
        if (!codePageKnown(cp)) {
            if (driver != 0) {
                char note[160];
                std::snprintf(note, sizeof note,
                              "%s: language driver 0x%02X names a code page without a table here; read as 437"
                              " (--codepage chooses another)",
                              path.c_str(), driver);
                s.fail(kBatchOk, note);
            }
            cp = 437;
        }
    }
    // An index that does not fit its table (another table's, or one that
    // lacks records added while it was closed) would give the wrong records
    // or too few: nothing is written.
    auto misfit = [&](const std::string& when) -> int {
        const IndexOrder* o = currentArea().controllingOrder();
        if (!o || o->outOfStepWhy.empty()) return kBatchOk;
        return s.fail(kBatchDamaged, index + ": " + when + "out of step with " + path + ": " + o->outOfStepWhy +
                                         "; --reindex rebuilds it");
    };
    if (!index.empty()) {
        if (int st = s.addIndex(index)) return st;
        if (int st = misfit("")) return st;
    }

    WorkArea& a = currentArea();
    Exporter ex(s, format, cp, withDeleted);
    if (fieldsText.empty()) {
        for (int i = 1; i <= a.fieldCount(); ++i) ex.columns.push_back(i);
    } else {
        size_t start = 0;
        while (start <= fieldsText.size()) {
            size_t comma = fieldsText.find(',', start);
            if (comma == std::string::npos) comma = fieldsText.size();
            std::string name(trimBoth(std::string_view(fieldsText).substr(start, comma - start)));
            if (name.empty()) return s.fail(kBatchUsage, "--fields " + fieldsText + ": an empty field name");
            int pos = a.fieldPos(name);
            if (pos == 0) return s.fail(kBatchUsage, "--fields: " + path + " has no field " + name);
            ex.columns.push_back(pos);
            start = comma + 1;
        }
    }
    // A memo field named without its memo file cannot be exported; without
    // such a name the other fields are, with the memo columns empty. What
    // the open found (a missing memo file, a header count that disagrees
    // with the file) is noted on the error output.
    if (a.memoMissing() && !fieldsText.empty())
        for (int pos : ex.columns)
            if (a.fields()[static_cast<size_t>(pos - 1)].type == 'M')
                return s.fail(kBatchIoFailure, "--fields: " + path + ": the memo file of field " +
                                                   a.fields()[static_cast<size_t>(pos - 1)].name + " is missing");
    for (const std::string& note : a.openNotes()) s.fail(kBatchOk, path + ": " + note);

    ExprPtr forExpr, whileExpr;
    if (!forText.empty())
        if (std::string e = compileCondition("--for", forText, forExpr); !e.empty()) return s.fail(kBatchUsage, e);
    if (!whileText.empty())
        if (std::string e = compileCondition("--while", whileText, whileExpr); !e.empty())
            return s.fail(kBatchUsage, e);

    // The condition being evaluated (its option and expression), so that a
    // failure inside it is told as the condition's, at its record.
    const char* evalOption = nullptr;
    CompiledExpr* evalExpr = nullptr;
    auto evaluating = [&] { return std::string(evalOption) + " " + exprText(*evalExpr); };
    auto conditionFailed = [&](const ErrorObject& e) {
        std::string why = e.DESCRIPTIO && !e.DESCRIPTIO->empty() ? *e.DESCRIPTIO : "cannot be evaluated";
        if (!e.OPERATION.empty()) why += " (" + e.OPERATION + ")";
        s.clearError();
        return s.fail(statusOfCondition(e), evaluating() + ": " + why + " at record " + std::to_string(a.recno()));
    };
    auto truth = [&](CompiledExpr& e, const char* option, int& failed) {
        evalOption = option;
        evalExpr = &e;
        Value v = evalCompiled(e);
        if (s.error()) {
            failed = conditionFailed(*s.error());
            return false;
        }
        evalExpr = nullptr;
        if (!v.isLogic()) {
            failed = s.fail(kBatchUsage, std::string(option) + " " + exprText(e) + ": gives a value of type " +
                                             std::string(1, v.typeLetter()) + " at record " +
                                             std::to_string(a.recno()) + ", not a logical one");
            return false;
        }
        return v.l;
    };

    s.clearError();
    try {
        // One run of reads: counts read and the index held once per few
        // milliseconds instead of at every record.
        MoveSnapshot run(MoveSnapshot::kRunHoldNs);
        ex.header(a);
        a.goTop();
        while (!a.eof()) {
            int failed = 0;
            if (whileExpr && !truth(*whileExpr, "--while", failed)) {
                if (failed) return failed;
                break;
            }
            if (withDeleted || !a.deleted()) {
                bool take = !forExpr || truth(*forExpr, "--for", failed);
                if (failed) return failed;
                if (take) ex.record(a);
            }
            if (s.error()) return s.failFromError(path, "cannot be read");
            if (!ex.flush(false)) return s.fail(kBatchIoFailure, "standard output: cannot be written");
            a.skip(1);
        }
        if (s.error()) return s.failFromError(path, "cannot be read");
    } catch (const Break& b) {
        if (evalExpr) return conditionFailed(s.error() ? *s.error() : b.error);
        return s.failFromBreak(b, path);
    }
    ex.finish();
    if (!ex.flush(true) || std::fflush(io.out) != 0)
        return s.fail(kBatchIoFailure, "standard output: cannot be written");
    // The walk itself may find the index out of step (a long run of entries
    // whose key their record no longer has): what was written lacks records.
    if (int st = misfit("the records written may be incomplete: the index is ")) return st;
    return kBatchOk;
}

}  // namespace dovrel
