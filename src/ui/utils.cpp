// Small text, colour and list helpers. Pure functions over their arguments.
#include "ui/utils.h"

namespace dovrel {

std::string FILEBASE(const std::optional<std::string>& path, const std::string& defaultExt) {
    if (!path) return std::string(12, ' ');
    std::string p = upperCase(*path);
    std::string ext = upperCase(defaultExt);
    // Both "\" and "/" separate directories in names the user types.
    size_t sep = p.find_last_of("\\/");
    std::string name;
    if (sep != std::string::npos) {
        name = p.substr(sep + 1);
    } else {
        size_t colon = p.find(':');
        name = colon != std::string::npos ? p.substr(colon + 1) : p;
    }
    // The first dot counts, so "my.tbl.bak" keeps ".TBL.BAK" and the default is not used; "orders"
    // with ".dbf" gives "ORDERS.DBF".
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        ext = name.substr(dot);
        name.resize(dot);
    }
    // With no name left, as for a path ending in a separator or a bare ".dbf", the extension is
    // dropped too and the result is empty.
    if (name.empty()) ext.clear();
    return name + ext;
}

// chars is a set, not a substring: removing "ab" from "cabbage" leaves "cge".
std::string STRIP(const std::string& chars, const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (chars.find(c) == std::string::npos) out.push_back(c);
    return out;
}

// There is one more piece than separators, so the result is never empty: "a,,b" gives "a", "" and
// "b", and empty text gives one empty piece.
std::vector<std::string> STRTOARRAY(const std::string& text, const std::string& separator, bool clean) {
    std::vector<std::string> out;
    auto piece = [&](std::string p) {
        p = trimBlanks(p);
        if (clean) p = STRIP("\r\n", p);
        out.push_back(std::move(p));
    };
    // An empty separator would be found at start every time without moving on, so the whole text
    // becomes one piece.
    if (separator.empty()) {
        piece(text);
        return out;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) break;
        piece(text.substr(start, at - start));
        start = at + separator.size();
    }
    piece(text.substr(start));
    return out;
}

Value ACLONE(const Value& v) {
    if (!v.isArray() || !v.arr) return Value();
    ValueArray copy;
    copy.reserve(v.arr->size());
    // Recursion goes one call deeper per nesting level; other elements are copied as they are.
    for (const Value& e : *v.arr) copy.push_back(e.isArray() ? ACLONE(e) : e);
    return Value::array(std::move(copy));
}

}  // namespace dovrel
