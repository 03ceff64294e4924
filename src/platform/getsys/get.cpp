// One entry field: its edit buffer, the template rules applied to every
// typed character, cursor movement and deletion inside the buffer, and how
// it draws itself. The buffer always holds exactly one character per
// template position; edits move characters only inside a run of editable
// positions, so literals (date separators, the decimal point) never move.
#include <algorithm>
#include <cstdio>

#include "platform/console/codepage.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/getsys/getsys.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel {

namespace {

// Numbers wider than this are not edited position by position; the width
// of a numeric value is capped to it.
constexpr int kMaxNumericWidth = 255;

}  // namespace

// ---------------------------------------------------------------- GetCheck

GetCheck::GetCheck(std::shared_ptr<CodeBlock> block) {
    // Without a block fn_ stays unset.
    if (!block) return;
    fn_ = [block](Get& g) {
        // While the entry has focus, the typed text is only in its buffer, so the check must see
        // the buffer's value and not the variable's older one.
        Value arg = g.hasFocus() ? g.bufferValue() : g.varGet();
        Value r = block->eval(std::span<const Value>(&arg, 1));
        // Only a logical false refuses; NIL, a number or text lets the entry pass.
        return !(r.isLogic() && !r.l);
    };
}

// ---------------------------------------------------------------- Get

Get::Get(int row, int col, std::string name, GetBinding binding, std::string_view picture)
    : row_(row), col_(col), name_(std::move(name)), bind_(std::move(binding)), pic_(parsePicture(picture)) {
    readVar_ = name_;
    std::transform(readVar_.begin(), readVar_.end(), readVar_.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    // display() draws with these copies and does not look the colour slots up again.
    attrStandard_ = colorSlotAttr(kColorStandard);
    attrActive_ = colorSlotAttr(kColorEnhanced);
    attrInactive_ = colorSlotAttr(kColorUnselected);
    codePage = screenTextCodePage();
    origValue_ = varGet();
    // width() and contains() depend on the type and template, so these are worked out before the
    // entry first gets focus.
    analyse(origValue_);
}

// Without a reader the value is NIL, which analyse() turns into type 'U': neither drawn nor
// editable.
Value Get::varGet() const { return bind_.read ? bind_.read() : Value(); }

void Get::varPut(const Value& v) {
    if (bind_.write) bind_.write(v);
}

int Get::width() const {
    int len = static_cast<int>(tmpl_.size());
    return pic_.scrollWidth > 0 ? std::min(pic_.scrollWidth, len) : len;
}

bool Get::contains(int row, int col) const {
    // The cells covered are those of the visible window, not of the whole template: column 10 with
    // width 5 covers 10 to 14.
    return type_ != 'U' && row == row_ && col >= col_ && col < col_ + width();
}

// Works out the type, the effective template and the buffer of value v.
void Get::analyse(const Value& v) {
    numDec_ = -1;
    tail_.clear();
    memo_ = v.type == VType::Memo;
    if (v.isChar()) {
        type_ = 'C';
        if (pic_.templ.empty())
            tmpl_.assign(v.s.size(), pic_.upper ? '!' : 'X');
        else
            tmpl_ = pic_.templ;
    } else if (v.isNum()) {
        type_ = 'N';
        if (!pic_.templ.empty()) {
            tmpl_ = pic_.templ;
        } else {
            int dec = std::clamp<int>(v.dec, 0, 15);
            int w = v.width > 0 ? v.width : 10 + (dec > 0 ? dec + 1 : 0);
            w = std::min(w, kMaxNumericWidth);
            if (dec > 0 && w >= dec + 2)
                tmpl_ = std::string(static_cast<size_t>(w - dec - 1), '#') + '.' +
                        std::string(static_cast<size_t>(dec), '#');
            else
                tmpl_.assign(static_cast<size_t>(w), '#');
        }
        size_t dot = tmpl_.find('.');
        if (dot != std::string::npos) numDec_ = static_cast<int>(dot);
    } else if (v.isDate()) {
        type_ = 'D';
        tmpl_ = SETDATEFMT();
        for (char& c : tmpl_)
            if (c == 'D' || c == 'M' || c == 'Y' || c == 'd' || c == 'm' || c == 'y') c = '9';
    } else if (v.isLogic()) {
        type_ = 'L';
        tmpl_ = (!pic_.templ.empty() && pic_.templ[0] == 'Y') ? "Y" : "L";
    } else {
        type_ = 'U';
        tmpl_.clear();
    }
    buf_ = format(v);
    if (type_ == 'C') {
        // The text beyond what the template shows is kept as it is.
        size_t used = 0;
        for (char t : tmpl_)
            if (isMaskChar(t) || !pic_.literalsOut) ++used;
        if (v.isChar() && used < v.s.size()) tail_ = v.s.substr(used);
    }
}

// The buffer text of value v under the current template.
std::string Get::format(const Value& v) const {
    std::string out;
    switch (type_) {
        case 'C': {
            if (!v.isChar()) return std::string(tmpl_.size(), ' ');
            size_t k = 0;
            out.reserve(tmpl_.size());
            for (char t : tmpl_) {
                if (isMaskChar(t)) {
                    out += k < v.s.size() ? v.s[k] : ' ';
                    ++k;
                } else {
                    out += t;
                    if (!pic_.literalsOut) ++k;
                }
            }
            if (pic_.upper || tmpl_.find('!') != std::string::npos) {
                for (size_t i = 0; i < out.size(); ++i) {
                    unsigned char c = static_cast<unsigned char>(out[i]), u;
                    if ((pic_.upper && isMaskChar(tmpl_[i])) || tmpl_[i] == '!')
                        if (acceptMaskChar('!', 'C', true, c, u)) out[i] = static_cast<char>(u);
                }
            }
            return out;
        }
        case 'N': {
            if (!v.isNum()) return std::string(tmpl_.size(), ' ');
            int places = 0, decs = 0;
            for (size_t i = 0; i < tmpl_.size(); ++i) {
                if (isMaskChar(tmpl_[i]) || static_cast<int>(i) == numDec_) {
                    ++places;
                    if (numDec_ >= 0 && static_cast<int>(i) > numDec_) ++decs;
                }
            }
            std::string s = STR(v.n, places, decs);
            if (static_cast<int>(s.size()) != places) s = std::string(static_cast<size_t>(places), '*');
            size_t k = 0;
            bool lead = true;
            for (size_t i = 0; i < tmpl_.size(); ++i) {
                if (isMaskChar(tmpl_[i]) || static_cast<int>(i) == numDec_) {
                    char c = s[k++];
                    if (c != ' ') lead = false;
                    out += c;
                } else {
                    out += lead ? ' ' : tmpl_[i];  // no separators among leading blanks
                }
            }
            return out;
        }
        case 'D': {
            out = v.isDate() ? DTOC(v.date) : std::string();
            out.resize(tmpl_.size(), ' ');
            return out;
        }
        case 'L': {
            bool b = v.isLogic() && v.l;
            if (tmpl_ == "Y") return b ? "Y" : "N";
            return b ? "T" : "F";
        }
        default: return out;
    }
}

bool Get::editable(int i) const {
    // The range check lets callers probe one step beyond either end, as the run searches do with e
    // + 1.
    return i >= 0 && i < static_cast<int>(tmpl_.size()) && isMaskChar(tmpl_[static_cast<size_t>(i)]);
}

// The search starts after the given index, so -1 includes position 0.
int Get::firstEditable() const { return nextEditable(-1); }

int Get::lastEditable() const { return prevEditable(static_cast<int>(tmpl_.size())); }

int Get::nextEditable(int i) const {
    for (int j = i + 1; j < static_cast<int>(tmpl_.size()); ++j)
        if (editable(j)) return j;
    return -1;
}

int Get::prevEditable(int i) const {
    for (int j = std::min(i, static_cast<int>(tmpl_.size())) - 1; j >= 0; --j)
        if (editable(j)) return j;
    return -1;
}

void Get::markChanged() {
    changed_ = true;
    // Once something was edited, the next character must not clear the entry as a first key would.
    firstKey_ = false;
}

void Get::clearBuffer() {
    // Literals are left standing. firstKey_ is not touched here; typeChar() ends it through
    // markChanged() or numericPoint().
    for (size_t i = 0; i < buf_.size(); ++i)
        if (editable(static_cast<int>(i))) buf_[i] = ' ';
    pos_ = std::max(0, firstEditable());
    changed_ = true;
}

void Get::shiftRightAt(int i, unsigned char ch) {
    if (!editable(i)) return;
    int e = i;  // the end of i's editable run
    while (editable(e + 1)) ++e;
    // Copying from the right end keeps each character until it has moved. The last one of the run
    // drops out: 9 inserted at the start of "12/34" gives "91/34".
    for (int j = e; j > i; --j) buf_[static_cast<size_t>(j)] = buf_[static_cast<size_t>(j - 1)];
    buf_[static_cast<size_t>(i)] = static_cast<char>(ch);
}

// Removes count characters at i inside i's editable run; blanks come in at
// the run's end.
static void deleteRange(std::string& buf, const std::string& tmpl, int i, int count) {
    if (count <= 0 || i < 0 || i >= static_cast<int>(tmpl.size()) || !isMaskChar(tmpl[static_cast<size_t>(i)]))
        return;
    int e = i;
    while (e + 1 < static_cast<int>(tmpl.size()) && isMaskChar(tmpl[static_cast<size_t>(e + 1)])) ++e;
    count = std::min(count, e - i + 1);
    for (int j = i; j + count <= e; ++j) buf[static_cast<size_t>(j)] = buf[static_cast<size_t>(j + count)];
    for (int j = e - count + 1; j <= e; ++j) buf[static_cast<size_t>(j)] = ' ';
}

void Get::scrollToCursor() {
    int w = width();
    int len = static_cast<int>(buf_.size());
    if (w <= 0 || w >= len) {
        offset_ = 0;
        return;
    }
    if (pos_ < offset_) offset_ = pos_;
    // Scrolls just far enough to put the cursor on the window's last cell: width 5 and position 7
    // give offset 3.
    if (pos_ >= offset_ + w) offset_ = pos_ - w + 1;
    offset_ = std::clamp(offset_, 0, len - w);
}

void Get::setFocus() {
    origValue_ = varGet();
    analyse(origValue_);
    // Must follow analyse(), which fills buf_; undo() returns to this copy.
    original_ = buf_;
    changed_ = false;
    typeOut_ = false;
    firstKey_ = true;
    pos_ = std::max(0, firstEditable());
    offset_ = 0;
    // focus_ has to be set before display(), which otherwise analyses the variable again and draws
    // in the inactive colour.
    focus_ = true;
    display();
}

void Get::killFocus() {
    // Typed text is not stored here. With the focus gone, display() rebuilds the buffer from the
    // variable, so a caller that wants the input must take bufferValue() and varPut() it first.
    focus_ = false;
    typeOut_ = false;
    offset_ = 0;
    display();
}

void Get::reload() {
    if (!focus_ || changed_) return;
    Value v = varGet();
    if (sameValue(v, origValue_)) return;
    setFocus();
}

Value Get::bufferValue(bool* ok) const {
    if (ok) *ok = true;
    // An entry nothing was typed into stands for its value as it was, even
    // when that value does not fit its template (shown as asterisks).
    if (focus_ && !changed_) return origValue_;
    switch (type_) {
        case 'C': {
            std::string out;
            if (pic_.literalsOut) {
                for (size_t i = 0; i < buf_.size(); ++i)
                    if (isMaskChar(tmpl_[i])) out += buf_[i];
            } else {
                out = buf_;
            }
            out += tail_;
            if (origValue_.isChar() && out.size() < origValue_.s.size()) out.resize(origValue_.s.size(), ' ');
            return memo_ ? Value::memo(std::move(out)) : Value::chr(std::move(out));
        }
        case 'N': {
            std::string t;
            int templDecs = 0;
            for (size_t i = 0; i < buf_.size(); ++i) {
                if (isMaskChar(tmpl_[i]) || static_cast<int>(i) == numDec_) {
                    t += buf_[i];
                    if (numDec_ >= 0 && static_cast<int>(i) > numDec_) ++templDecs;
                }
            }
            size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
            std::string s = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
            // sign, blanks, digits, optionally a point and digits; nothing else
            size_t i = 0;
            bool neg = false;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                neg = s[i] == '-';
                ++i;
                while (i < s.size() && s[i] == ' ') ++i;
            }
            std::string clean;
            int digits = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') clean += s[i++], ++digits;
            // Digits typed into a cleared entry stand at its left, with the
            // blanks of the untyped places before the point: "7  .  " is 7.
            size_t beforePoint = i;
            while (beforePoint < s.size() && s[beforePoint] == ' ') ++beforePoint;
            if (beforePoint < s.size() && s[beforePoint] == '.') i = beforePoint;
            if (i < s.size() && s[i] == '.') {
                clean += s[i++];
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') clean += s[i++], ++digits;
            }
            if (i != s.size() || (digits == 0 && !s.empty())) {
                if (ok) *ok = false;
                return origValue_;
            }
            double x = digits ? VAL(clean).n : 0.0;
            if (neg) x = -x;
            int dec = std::max<int>(origValue_.isNum() ? origValue_.dec : 0, templDecs);
            // The number keeps the width it came with, grown where what was
            // typed needs more (a wide template over a narrow value), so that
            // its STR never turns into asterisks.
            int width = origValue_.isNum() ? origValue_.width : -1;
            if (width > 0) {
                char tmp[320];
                int need = std::snprintf(tmp, sizeof tmp, "%.*f", std::clamp(dec, 0, 15), x);
                if (need > width) width = std::min(need, kMaxNumericWidth);
            }
            return Value::num(x, width, dec);
        }
        case 'D': {
            bool blank = true;
            for (size_t i = 0; i < buf_.size(); ++i)
                if (editable(static_cast<int>(i)) && buf_[i] != ' ') blank = false;
            if (blank) return Value::dateOf(0);
            int32_t d = CTOD(buf_);
            if (d == 0) {
                if (ok) *ok = false;
                return origValue_;
            }
            return Value::dateOf(d);
        }
        case 'L': {
            char c = buf_.empty() ? 'F' : buf_[0];
            return Value::logic(c == 'T' || c == 'Y');
        }
        default: return origValue_;
    }
}

void Get::numericPoint() {
    // Needs a point in the template; typeChar() checks that first. With "###.##", typing 7 and
    // then the point turns "7  .  " into "  7.  " and moves the cursor to index 4, the first
    // decimal.
    std::string digits;
    for (int i = 0; i < numDec_; ++i)
        if (editable(i) && buf_[static_cast<size_t>(i)] != ' ') digits += buf_[static_cast<size_t>(i)];
    // right-align what was typed before the point
    int k = static_cast<int>(digits.size()) - 1;
    // Fills from the point leftwards, stepping over separators, and blanks the places for which no
    // digit is left.
    for (int i = numDec_ - 1; i >= 0; --i) {
        if (!editable(i)) continue;
        buf_[static_cast<size_t>(i)] = k >= 0 ? digits[static_cast<size_t>(k--)] : ' ';
    }
    int next = nextEditable(numDec_);
    if (next >= 0) pos_ = next;
    markChanged();
}

bool Get::typeChar(unsigned char ch, bool insert) {
    // Once the last position has been typed, the cursor stands past the
    // end: further characters are refused until it moves back.
    if (typeOut_ || type_ == 'U') return false;
    int first = firstEditable();
    if (first < 0) {  // nothing can be typed here: the cursor is already past the end
        typeOut_ = true;
        return false;
    }
    // The point is a literal in the template, so it skips the mask test: it moves the cursor
    // instead of being stored.
    bool point = type_ == 'N' && ch == '.';
    if (point && numDec_ < 0) return false;
    unsigned char out = ch;
    if (!point && !acceptMaskChar(tmpl_[static_cast<size_t>(pos_)], type_, pic_.upper, ch, out)) {
        // A cleared entry starts at its first position: accept what fits there.
        if (!(firstKey_ && (pic_.clearOnKey || type_ == 'N') &&
              acceptMaskChar(tmpl_[static_cast<size_t>(first)], type_, pic_.upper, ch, out)))
            return false;
    }
    // Clearing waits until the character has been accepted, so a refused key leaves the old value
    // intact.
    if (firstKey_ && (pic_.clearOnKey || type_ == 'N')) {
        clearBuffer();
        // Clearing moved the cursor to the first position, whose mask may convert the character
        // differently, so out is worked out again.
        if (!point) acceptMaskChar(tmpl_[static_cast<size_t>(pos_)], type_, pic_.upper, ch, out);
    }
    if (point) {
        numericPoint();
        scrollToCursor();
        return true;
    }
    if (insert)
        shiftRightAt(pos_, out);
    else
        buf_[static_cast<size_t>(pos_)] = static_cast<char>(out);
    markChanged();
    // After the last place pos_ stays where it is and typeOut_ alone records that the cursor
    // stands beyond it.
    int next = nextEditable(pos_);
    if (next < 0)
        typeOut_ = true;
    else
        pos_ = next;
    scrollToCursor();
    return true;
}

void Get::holdInside() {
    if (!typeOut_) return;
    // Unlike the movement keys, this leaves firstKey_ alone.
    typeOut_ = false;
    scrollToCursor();
}

void Get::left() {
    firstKey_ = false;
    if (typeOut_) {  // from past the end back onto the last position
        typeOut_ = false;
        return;
    }
    // Literals are stepped over: in "12/34" the cursor goes from 3 to 1.
    int p = prevEditable(pos_);
    if (p >= 0) pos_ = p;
    scrollToCursor();
}

void Get::right() {
    firstKey_ = typeOut_ = false;
    int n = nextEditable(pos_);
    if (n >= 0) pos_ = n;
    scrollToCursor();
}

void Get::home() {
    firstKey_ = typeOut_ = false;
    pos_ = std::max(0, firstEditable());
    scrollToCursor();
}

// End: just after the last character that is not blank, or on the last
// position when the entry is full.
void Get::end() {
    firstKey_ = typeOut_ = false;
    int last = lastEditable();
    if (last < 0) return;
    int i = last;
    while (i >= 0 && (!editable(i) || buf_[static_cast<size_t>(i)] == ' ')) --i;
    // An entirely blank entry puts the cursor at its start. In "AB   " i stops at 1 and the cursor
    // goes to 2.
    if (i < 0) {
        pos_ = std::max(0, firstEditable());
    } else {
        int n = nextEditable(i);
        pos_ = n >= 0 ? n : last;
    }
    scrollToCursor();
}

void Get::wordRight() {
    firstKey_ = typeOut_ = false;
    int n = static_cast<int>(buf_.size());
    // Blanks alone separate words, so a literal such as a slash counts as part of one.
    int i = pos_;
    while (i < n && buf_[static_cast<size_t>(i)] != ' ') ++i;
    while (i < n && buf_[static_cast<size_t>(i)] == ' ') ++i;
    if (i >= n) {
        int last = lastEditable();
        pos_ = last >= 0 ? last : pos_;
    } else {
        // Landing on a literal slides on to the next editable place; without one the cursor stays,
        // and it does not move back.
        pos_ = editable(i) ? i : std::max(pos_, nextEditable(i) >= 0 ? nextEditable(i) : pos_);
    }
    scrollToCursor();
}

void Get::wordLeft() {
    firstKey_ = typeOut_ = false;
    // Starting one place to the left makes a cursor at the start of a word go to the word before:
    // in "AB CD", from 3 to 0.
    int i = pos_ - 1;
    while (i > 0 && buf_[static_cast<size_t>(i)] == ' ') --i;
    while (i > 0 && buf_[static_cast<size_t>(i - 1)] != ' ') --i;
    if (i < 0) i = 0;
    if (!editable(i)) {
        int n = nextEditable(i);
        // Sliding off a literal must not carry the cursor to the right of where it began, so in
        // that case it stays.
        i = (n >= 0 && n <= pos_) ? n : pos_;
    }
    pos_ = i;
    scrollToCursor();
}

void Get::backspace() {
    if (typeOut_) {  // past the end: the last character goes
        typeOut_ = false;
        // pos_ still names the last place, so that character is removed and the cursor remains on
        // it.
        deleteRange(buf_, tmpl_, pos_, 1);
        markChanged();
        return;
    }
    int p = prevEditable(pos_);
    if (p < 0) return;
    // Behind a literal this works in the previous run: in "12/34" with the cursor at 3, the 2 goes
    // and "1 /34" remains with the cursor at 1.
    deleteRange(buf_, tmpl_, p, 1);
    pos_ = p;
    markChanged();
    scrollToCursor();
}

void Get::del() {
    typeOut_ = false;
    if (!editable(pos_)) return;
    deleteRange(buf_, tmpl_, pos_, 1);
    markChanged();
}

// Ctrl-T: the rest of the word at the cursor and the blanks after it.
void Get::delWordRight() {
    typeOut_ = false;
    if (!editable(pos_)) return;
    int n = static_cast<int>(buf_.size());
    // Both scans stop at a literal, so the deletion stays inside one run. From the start of "AB
    // CD", 3 characters go and "CD   " remains.
    int i = pos_;
    while (i < n && editable(i) && buf_[static_cast<size_t>(i)] != ' ') ++i;
    while (i < n && editable(i) && buf_[static_cast<size_t>(i)] == ' ') ++i;
    deleteRange(buf_, tmpl_, pos_, i - pos_);
    markChanged();
}

// Ctrl-Backspace: from the start of the word before the cursor up to it.
void Get::delWordLeft() {
    typeOut_ = false;
    // Blanks before the cursor are passed first, then the word: in "AB CD   " with the cursor at
    // 5, i becomes 3 and two characters are removed.
    int i = pos_;
    while (i > 0 && editable(i - 1) && buf_[static_cast<size_t>(i - 1)] == ' ') --i;
    while (i > 0 && editable(i - 1) && buf_[static_cast<size_t>(i - 1)] != ' ') --i;
    if (i == pos_ || !editable(i)) return;
    deleteRange(buf_, tmpl_, i, pos_ - i);
    pos_ = i;
    markChanged();
    scrollToCursor();
}

void Get::delEnd() {
    typeOut_ = false;
    // Blanks every editable place up to the end of the buffer, across literals; nothing shifts.
    for (size_t i = static_cast<size_t>(std::max(0, pos_)); i < buf_.size(); ++i)
        if (editable(static_cast<int>(i))) buf_[i] = ' ';
    markChanged();
}

void Get::undo() {
    buf_ = original_;
    // With changed_ off again, bufferValue() returns origValue_ itself and does not parse the
    // buffer.
    changed_ = false;
    typeOut_ = false;
    // Typing after an undo edits the restored text instead of clearing it.
    firstKey_ = false;
    pos_ = std::max(0, firstEditable());
    scrollToCursor();
}

void Get::cursorToColumn(int col) {
    firstKey_ = typeOut_ = false;
    int len = static_cast<int>(buf_.size());
    if (len == 0) return;
    // A screen column is turned into a buffer index through the scroll offset: an entry at column
    // 10 scrolled by 3 maps column 12 to index 5. Columns outside are pulled to the nearest end.
    int i = std::clamp(offset_ + (col - col_), 0, len - 1);
    if (!editable(i)) {
        // A literal passes the cursor to the next editable place, or to the one before when none
        // follows.
        int n = nextEditable(i);
        i = n >= 0 ? n : prevEditable(i);
    }
    if (i >= 0) pos_ = i;
    scrollToCursor();
}

void Get::display() {
    if (type_ == 'U') return;
    if (!focus_) analyse(varGet());  // an inactive entry shows its variable as it is now
    const std::string& text = buf_;
    int len = static_cast<int>(text.size());
    int w = pic_.scrollWidth > 0 ? std::min(pic_.scrollWidth, len) : len;
    int off = focus_ ? std::clamp(offset_, 0, std::max(0, len - w)) : 0;
    uint8_t attr = SET(kSetIntensity).logic() ? (focus_ ? attrActive_ : attrInactive_) : attrStandard_;
    videoScreen().write(row_, col_,
                        std::string_view(text).substr(static_cast<size_t>(off), static_cast<size_t>(w)), attr,
                        type_ == 'C' ? screenTagOf(codePage) : uint8_t{0});
    if (focus_) SETPOS(row_, col_ + pos_ - off + (typeOut_ ? 1 : 0));
}

}  // namespace dovrel
