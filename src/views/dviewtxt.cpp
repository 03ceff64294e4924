// dViewTXT: rows of a text file, found forwards and backwards from the bytes
// around the current row.
//
// Forward, from a row start p, one read of MaxLineLen + 4 bytes (M below)
// and the byte before p decides the row:
//   a line feed within the first M + 2 bytes   the row ends there (a CR just
//                                              before it is not shown); when
//                                              more than M bytes come first,
//                                              the row shows M of them and
//                                              the next line starts after
//                                              the line feed
//   no line feed and at most M bytes left      the file's last line
//   otherwise                                  M bytes; the next row starts
//                                              two bytes later, unless a
//                                              line end begins there or
//                                              right after them
// Backward, from a row start p, one read of the M + 3 bytes before p and the
// two bytes at p:
//   p follows a line feed, or is the file end  the previous line: after the
//                                              last line feed within M
//                                              bytes, else (a longer line)
//                                              its last M bytes
//   p continues a cut line                     the row M + 2 bytes before p;
//                                              at the line's first row, the
//                                              bytes from its start to p
#include "views/dviewtxt.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/console/backend.h"
#include "platform/files/fileio.h"
#include "views/pankeys.h"

namespace dovrel {

namespace {

constexpr char kLF = '\n';
constexpr char kCR = '\r';
// Row boundaries remembered at most (a screenful of long lines needs a few).
constexpr size_t kRemembered = 64;
// The longest row a caller may ask for; longer line lengths are cut to it.
constexpr size_t kLineLenCap = size_t{1} << 20;
// The parts of the file looked at to tell UTF-8 from code page 437.
constexpr size_t kSample = 64 * 1024;

// The code point of the UTF-8 sequence at text[i] and its length; len 0
// for a byte that starts no valid sequence (over-long forms, surrogates
// and values past U+10FFFF included); len -1 when the text ends inside an
// otherwise valid sequence.
struct Decoded {
    char32_t u = 0;
    int len = 0;
};

Decoded decodeAt(std::string_view text, size_t i) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    const int len = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    if (len == 0) return {};
    char32_t u = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if (i + static_cast<size_t>(k) >= text.size()) return {0, -1};
        const auto b = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) return {};
        u = (u << 6) | (b & 0x3F);
        // Reject over-long forms and surrogates as soon as the second byte
        // shows them, so a cut-off sequence is judged the same way.
        if (k == 1) {
            if (len == 3 && (u < 0x20 || (u >= 0x360 && u <= 0x37F))) return {};
            if (len == 4 && (u < 0x10 || u > 0x10F)) return {};
        }
    }
    return {u, len};
}

// Characters that are not in code page 437 but read well as one of its
// glyphs.
int lookAlike(char32_t u) {
    // clang-format off
    switch (u) {
        case 0x00A0: case 0x2002: case 0x2003: case 0x2007: case 0x2009: case 0x200A: case 0x202F:
            return ' ';
        case 0x2018: case 0x2019: case 0x201A: case 0x2032: return '\'';
        case 0x201C: case 0x201D: case 0x201E: case 0x2033: return '"';
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
            return '-';
        case 0x2039: return '<';
        case 0x203A: return '>';
        case 0x2713: case 0x2714: return 0xFB;  // check marks as the square-root sign
        case 0x03B2: return 0xE1;  // beta shares the sharp s cell
        case 0x03BC: return 0xE6;  // mu shares the micro sign cell
        case 0x2126: return 0xEA;  // ohm sign
        case 0x2208: return 0xEE;  // element of
        case 0x2205: return 0xED;  // empty set
        default: return -1;
    }
    // clang-format on
}

// Characters that take no cell: the byte-order mark, zero-width spaces and
// joiners, combining accents (the letter is shown without its accent).
bool takesNoCell(char32_t u) {
    return u == 0xFEFF || (u >= 0x200B && u <= 0x200D) || u == 0x2060 || (u >= 0x0300 && u <= 0x036F);
}

}  // namespace

uint8_t screenGlyphOf(char32_t u) {
    if (u < 0x7F) return static_cast<uint8_t>(u);
    struct Entry {
        char32_t u;
        uint8_t b;
    };
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        // Byte 0 shows as a blank and is no glyph of its own.
        for (int b = 1; b <= 0xFF; ++b) {
            const char32_t g = cp437ToUnicode(static_cast<uint8_t>(b));
            if (g >= 0x7F) t.push_back({g, static_cast<uint8_t>(b)});
        }
        std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.u < b.u; });
        return t;
    }();
    if (u == 0x7F) return 0x7F;
    auto it = std::lower_bound(table.begin(), table.end(), u, [](const Entry& e, char32_t v) { return e.u < v; });
    if (it != table.end() && it->u == u) return it->b;
    const int alike = lookAlike(u);
    return alike >= 0 ? static_cast<uint8_t>(alike) : kUnmappableGlyph;
}

std::string utf8ToScreen(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (d.len <= 0) {
            out += static_cast<char>(kUnmappableGlyph);
            ++i;
            continue;
        }
        if (!takesNoCell(d.u)) out += static_cast<char>(screenGlyphOf(d.u));
        i += static_cast<size_t>(d.len);
    }
    return out;
}

namespace {

// True when bytes are valid UTF-8 (a sequence cut off at the end allowed,
// and leading continuation bytes when cutAtStart); beyond notes whether any
// character lies beyond ASCII.
bool validUtf8(std::string_view bytes, bool cutAtStart, bool& beyond) {
    size_t i = 0;
    if (cutAtStart)
        while (i < bytes.size() && i < 3 && (static_cast<uint8_t>(bytes[i]) & 0xC0) == 0x80) ++i;
    while (i < bytes.size()) {
        const Decoded d = decodeAt(bytes, i);
        if (d.len == -1) return true;  // cut off by the end of the sample
        if (d.len == 0) return false;
        if (d.len > 1) beyond = true;
        i += static_cast<size_t>(d.len);
    }
    return true;
}

}  // namespace

bool looksUtf8(std::string_view bytes, bool cutAtStart) {
    bool beyond = false;
    return validUtf8(bytes, cutAtStart, beyond) && beyond;
}

// ---- the view ------------------------------------------------------------

dViewTXT::dViewTXT(int top, int left, int bottom, int right, int handle)
    : QelViewit(top, left, bottom, right), Handle(handle), Width(right - left + 1) {
    const int64_t here = FSEEK(Handle, 0, 1);
    FileLen_ = FSEEK(Handle, 0, 2);
    FSEEK(Handle, here, 0);
    FilePos_ = here;
    row_ = Row{here, here, here, false, false};

    // UTF-8 or code page 437, judged by the file's first and last bytes.
    bool beyond = false;
    size_t n = readAt(0, kSample);
    bool valid = validUtf8(std::string_view(buf_.data(), n), false, beyond);
    if (valid && FileLen_ > static_cast<int64_t>(kSample)) {
        const int64_t from = std::max<int64_t>(kSample, FileLen_ - static_cast<int64_t>(kSample));
        n = readAt(from, kSample);
        valid = validUtf8(std::string_view(buf_.data(), n), true, beyond);
    }
    utf8_ = valid && beyond;
    buf_.clear();
    buf_.shrink_to_fit();
    FSEEK(Handle, here, 0);

    UseStyle = true;
    DataBlock = [this](bool item) -> std::string {
        const size_t width = Width > 0 ? static_cast<size_t>(Width) : 0;
        if (!item) return std::string(width, ' ');
        const std::string shown = shownLine();
        const size_t from = LeftPosition > 1 ? static_cast<size_t>(LeftPosition - 1) : 0;
        std::string text = from < shown.size() ? shown.substr(from, width) : std::string();
        text.resize(width, ' ');
        return text;
    };
    GoTopBlock = [this] { dvFirst(); };
    GoBottomBlock = [this] { dvLast(); };
    SkipBlock = [this](int step) { return dvSkipper(step); };
    WhileBlock = [this] { return FilePos_ >= 0 && FilePos_ <= FileLen_ && !AtTop_ && !AtBottom_; };
    PositionBlock = [this] { return static_cast<long>(row_.start); };
    GoToBlock = [this](long pos) { dvFileSet(pos); };
}

std::string dViewTXT::shownLine() const { return utf8_ ? utf8ToScreen(Line_) : Line_; }

size_t dViewTXT::maxLen() const {
    if (MaxLineLen < 1) return 1;
    return std::min(static_cast<size_t>(MaxLineLen), kLineLenCap);
}

size_t dViewTXT::readAt(int64_t offset, size_t count) {
    FSEEK(Handle, offset, 0);
    const int64_t n = FREAD(Handle, buf_, static_cast<int64_t>(count));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void dViewTXT::remember(const Row& row) {
    std::erase_if(remembered_, [&](const Row& r) { return r.start == row.start || r.next == row.next; });
    if (remembered_.size() >= kRemembered) remembered_.erase(remembered_.begin());
    remembered_.push_back(row);
}

const dViewTXT::Row* dViewTXT::rememberedFrom(int64_t start) const {
    for (const Row& r : remembered_)
        if (r.start == start) return &r;
    return nullptr;
}

const dViewTXT::Row* dViewTXT::rememberedTo(int64_t next) const {
    for (const Row& r : remembered_)
        if (r.next == next) return &r;
    return nullptr;
}

bool dViewTXT::rowAt(int64_t p, Row& row, std::string& line) {
    if (p < 0) return false;
    const size_t M = maxLen();
    if (const Row* known = rememberedFrom(p)) {
        const Row r = *known;
        const size_t n = readAt(p, static_cast<size_t>(r.contentEnd - p));
        if (n == 0) return false;
        row = r;
        line.assign(buf_, 0, n);
        return true;
    }

    // The byte before p tells whether p starts a line.
    const size_t o = p > 0 ? 1 : 0;
    const size_t got = readAt(p - static_cast<int64_t>(o), M + 4 + o);
    if (got <= o) return false;
    const char* b = buf_.data() + o;
    const size_t n = got - o;
    const bool lineStart = o == 0 || buf_[0] == kLF;

    row.start = p;
    const void* lf = std::memchr(b, kLF, std::min(n, M + 2));
    if (lf) {
        const size_t i = static_cast<size_t>(static_cast<const char*>(lf) - b);
        const size_t end = (i > 0 && b[i - 1] == kCR) ? i - 1 : i;
        // More than M bytes before the line feed: the row shows M of them
        // and the line end lies in the bytes passed over.
        row.cut = end > M;
        row.contentEnd = p + static_cast<int64_t>(row.cut ? M : end);
        row.next = p + static_cast<int64_t>(i) + 1;
        row.continues = false;
    } else if (n <= M) {
        // The file's last line, without a line end: shown whole.
        row.contentEnd = row.next = p + static_cast<int64_t>(n);
        row.cut = row.continues = false;
    } else {
        // Cut after M bytes; the two bytes after the cut are passed over. A
        // line end right after them ends the line, so no empty row follows.
        row.cut = true;
        row.contentEnd = p + static_cast<int64_t>(M);
        if (n > M + 2 && b[M + 2] == kLF) {
            row.next = p + static_cast<int64_t>(M) + 3;
            row.continues = false;
        } else if (n > M + 3 && b[M + 2] == kCR && b[M + 3] == kLF) {
            row.next = p + static_cast<int64_t>(M) + 4;
            row.continues = false;
        } else {
            row.next = p + static_cast<int64_t>(M) + 2;
            row.continues = true;
        }
    }
    line.assign(b, static_cast<size_t>(row.contentEnd - p));

    // Going up from row.next would not find this row again when a cut line
    // ended in the bytes passed over, or when this is the last row of a
    // long line and not its last M bytes: keep the boundary.
    const bool tail = !row.cut && !lineStart && static_cast<size_t>(row.contentEnd - row.start) != M;
    if ((row.cut && !row.continues) || tail) remember(row);
    return true;
}

bool dViewTXT::rowBefore(int64_t p, Row& row, std::string& line) {
    if (p <= 0) return false;
    if (const Row* known = rememberedTo(p)) {
        const Row r = *known;
        const size_t n = readAt(r.start, static_cast<size_t>(r.contentEnd - r.start));
        if (n == 0) return false;
        row = r;
        line.assign(buf_, 0, n);
        return true;
    }

    const size_t M = maxLen();
    const int64_t a = std::max<int64_t>(0, p - static_cast<int64_t>(M + 3));
    const size_t before = static_cast<size_t>(p - a);
    const size_t got = readAt(a, before + 2);
    if (got < before) return false;  // the file became shorter than the row
    auto at = [&](int64_t pos) -> int {
        const size_t i = static_cast<size_t>(pos - a);
        return i < got ? static_cast<uint8_t>(buf_[i]) : -1;
    };
    // Last line feed in [from, to), or -1.
    auto lastLF = [&](int64_t from, int64_t to) -> int64_t {
        for (int64_t k = to - 1; k >= from; --k)
            if (at(k) == kLF) return k;
        return -1;
    };

    const bool afterLineEnd = at(p - 1) == kLF;
    if (afterLineEnd || p >= FileLen_) {
        // The previous line ends just before p.
        int64_t end = p;
        if (afterLineEnd) {
            end = p - 1;
            if (end > 0 && at(end - 1) == kCR) --end;
        }
        const int64_t lo = std::max<int64_t>(0, end - static_cast<int64_t>(M) - 1);
        const int64_t j = lastLF(lo, end);
        int64_t start;
        if (j >= 0)
            start = j + 1;
        else if (lo == 0 && end <= static_cast<int64_t>(M))
            start = 0;
        else
            start = end - static_cast<int64_t>(M);  // a long line: its last M bytes
        row = Row{start, end, p, false, false};
    } else {
        // p continues a cut line: the row before starts M + 2 bytes back,
        // when reading forward from there comes to p again.
        const int64_t s = p - static_cast<int64_t>(M) - 2;
        const bool natural = s >= 0 && lastLF(s, p) < 0 && at(p) != kLF && !(at(p) == kCR && at(p + 1) == kLF);
        if (natural) {
            row = Row{s, s + static_cast<int64_t>(M), p, true, true};
        } else {
            // The line's first row: from its start up to p.
            const int64_t lo = std::max<int64_t>(0, s);
            const int64_t j = lastLF(lo, p);
            const int64_t start = j >= 0 ? j + 1 : lo;
            row = Row{start, std::min(p, start + static_cast<int64_t>(M)), p, true, true};
            remember(row);
        }
    }
    line.assign(buf_, static_cast<size_t>(row.start - a), static_cast<size_t>(row.contentEnd - row.start));
    return true;
}

void dViewTXT::becomeRow(const Row& row, std::string&& line) {
    row_ = row;
    Line_ = std::move(line);
    FilePos_ = row.start;
    FSEEK(Handle, row.start, 0);
}

bool dViewTXT::dvReadLn() {
    const int64_t p = FSEEK(Handle, 0, 1);
    Row r;
    std::string l;
    if (rowAt(p, r, l)) {
        becomeRow(r, std::move(l));
        return true;
    }
    // Nothing there: Line is kept, the position is p.
    row_ = Row{p, p, p, false, false};
    FilePos_ = p;
    FSEEK(Handle, p, 0);
    return false;
}

bool dViewTXT::dvNextLn() {
    const int64_t p = row_.start;
    Row r;
    std::string l;
    const bool ok = rowAt(row_.next, r, l);
    if (ok) {
        becomeRow(r, std::move(l));
    } else {
        FSEEK(Handle, p, 0);
        FilePos_ = p;
    }
    AtTop_ = false;
    AtBottom_ = !ok;
    return ok;
}

bool dViewTXT::dvPrevLn() {
    const int64_t p = row_.start;
    Row r;
    std::string l;
    const bool ok = rowBefore(p, r, l);
    if (ok) {
        becomeRow(r, std::move(l));
    } else {
        FSEEK(Handle, p, 0);
        FilePos_ = p;
    }
    AtTop_ = !ok;
    AtBottom_ = false;
    return ok;
}

int dViewTXT::dvSkipper(int n) {
    if (n == 0) return 0;
    const int step = n < 0 ? -1 : 1;
    int64_t good = row_.start;
    int count = 0;
    while (count != n) {
        const bool ok = step > 0 ? dvNextLn() : dvPrevLn();
        if (!ok || !While()) {
            dvFileSet(good);
            break;
        }
        good = row_.start;
        count += step;
    }
    return count;
}

int64_t dViewTXT::dvFileSet(int64_t offset) {
    FSEEK(Handle, offset, 0);
    FilePos_ = offset;
    dvReadLn();
    return FilePos_;
}

void dViewTXT::dvFirst() {
    FSEEK(Handle, 0, 0);
    FilePos_ = 0;
    dvReadLn();
}

void dViewTXT::dvLast() {
    const int64_t end = FSEEK(Handle, 0, 2);
    Row r;
    std::string l;
    if (rowBefore(end, r, l)) {
        becomeRow(r, std::move(l));
    } else {
        row_ = Row{end, end, end, false, false};
        FSEEK(Handle, end, 0);
    }
    // The vertical bar shows the end.
    FilePos_ = FileLen_;
}

QelViewit& dViewTXT::Activate(std::optional<int> row) {
    dvReadLn();
    return QelViewit::Activate(row);
}

bool dViewTXT::StandardKeys(int key) { return panKeys(*this, key) || QelViewit::StandardKeys(key); }

void dViewTXT::Left() {
    if (LeftPosition != 1) {
        LeftPosition = std::max(1, LeftPosition - TabDisplacement);
        RefreshAll();
    } else {
        RefreshCurrent();
    }
}

void dViewTXT::Right() {
    const int limit = static_cast<int>(maxLen()) - Width;
    if (LeftPosition < limit) {
        LeftPosition = std::min(LeftPosition + TabDisplacement, limit);
        RefreshAll();
    } else {
        RefreshCurrent();
    }
}

void dViewTXT::PanEnd() {
    const int limit = static_cast<int>(maxLen()) - Width;
    if (LeftPosition < limit) {
        LeftPosition = limit;
        RefreshAll();
    } else {
        RefreshCurrent();
    }
}

void dViewTXT::PanHome() {
    if (LeftPosition != 1) {
        LeftPosition = 1;
        RefreshAll();
    } else {
        RefreshCurrent();
    }
}

}  // namespace dovrel
