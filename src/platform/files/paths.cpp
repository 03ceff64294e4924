// Path rules for typed names: either separator, no drive letters, and a
// case-insensitive lookup for names that do not exist as typed.
#include "platform/files/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace dovrel {

namespace {

// Turns names as typed into paths that are on disk, or into the path a new file should get.
// resolvePath first tries the normalized name as it stands and only then walks it part by part,
// asking findNoCase where a part does not exist in the typed case. newFilePath resolves the
// directory, adds the extension and then resolves the whole, so an existing file wins. Nothing is
// cached: each answer reflects the disk at the time of the call, and "" means that no path was
// found.
bool exists(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The entry of dir whose name equals part without regard to case: the exact
// name when it is there, else the first in byte order. "" when none.
std::string findNoCase(const std::string& dir, std::string_view part) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::vector<std::string> hits;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (n == part) {
            // The entry's name lives in the directory stream: copied before it closes.
            std::string exact(n);
            ::closedir(d);
            return exact;
        }
        // Matches are collected instead of returned at once, because readdir promises no order and
        // the exact name may still follow. Sorting then makes the choice repeatable: for "data",
        // "DATA" is taken before "Data".
        if (equalNoCase(n, part)) hits.emplace_back(n);
    }
    ::closedir(d);
    if (hits.empty()) return {};
    std::sort(hits.begin(), hits.end());
    return hits.front();
}

// A last part ending in one "." means the name without an extension, as
// the family's file names do ("NOTES." is NOTES).
std::string dropTrailingDot(std::string path) {
    size_t slash = path.rfind('/');
    std::string_view last = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // Only one dot goes: "a/NOTES." becomes "a/NOTES", but "x.." becomes "x.". The names "." and
    // ".." are left alone, and the path never becomes empty.
    if (last.size() > 1 && last.back() == '.' && last != "..") path.pop_back();
    return path;
}

// Empty parts are skipped, so "/a/b/" gives "a" and "b". The leading slash is lost, which is why
// resolvePath notes it separately.
std::vector<std::string> splitParts(const std::string& p) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        if (j > i) parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

bool hasLower(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool hasUpper(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string normalizeSeparators(std::string_view typed) {
    std::string s(typed);
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s.erase(0, 2);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

namespace {
// A NUL byte would cut the name short at the system call: such a name
// names no file at all.
bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }
}  // namespace

std::string resolvePath(std::string_view typed) {
    if (hasNul(typed)) return {};
    std::string norm = normalizeSeparators(typed);
    if (norm.empty()) return {};
    if (exists(norm)) return norm;
    std::string plain = dropTrailingDot(norm);
    if (plain != norm && exists(plain)) return plain;
    bool absolute = plain[0] == '/';
    // cur is the part resolved so far, empty or ending in "/". With Data/CUSTOMER.DBF on disk,
    // "data/customer.dbf" makes it "Data/" and then "Data/CUSTOMER.DBF/", whose last slash is
    // removed after the loop.
    std::string cur = absolute ? "/" : "";
    for (const std::string& part : splitParts(plain)) {
        std::string next;
        if (part == "." || part == "..") {
            next = part;
        } else {
            std::string probe = cur + part;
            if (exists(probe)) {
                next = part;
            } else {
                next = findNoCase(cur.empty() ? "." : cur, part);
                // The walk does not go back to try another spelling of an earlier directory; one
                // part without a match ends the lookup.
                if (next.empty()) return {};
            }
        }
        cur += next;
        cur += '/';
    }
    if (cur.size() > 1) cur.pop_back();
    // Checked once more because "." and ".." were added untested, and a listed name may be a
    // symbolic link whose target is gone.
    return exists(cur) ? cur : std::string();
}

bool pathExists(std::string_view typed) { return !resolvePath(typed).empty(); }

std::string pathDir(std::string_view path) {
    size_t k = path.find_last_of("/\\");
    return k == std::string_view::npos ? std::string() : std::string(path.substr(0, k + 1));
}

std::string pathName(std::string_view path) {
    size_t k = path.find_last_of("/\\");
    return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

// A dot in first place starts no extension, so ".profile" has none, while "a.tar.gz" gives ".gz".
// pathStem uses the same test, so stem and extension together always make up the name.
std::string pathExt(std::string_view path) {
    std::string name = pathName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

std::string pathStem(std::string_view path) {
    std::string name = pathName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string withDefaultExt(std::string_view typed, std::string_view ext) {
    std::string s(typed);
    std::string name = pathName(s);
    if (ext.empty() || name.empty() || name == "." || name == "..") return s;
    if (name.size() > 1 && name.back() == '.') return s;  // explicit "no extension"
    if (!pathExt(name).empty()) return s;
    std::string e(ext);
    if (e[0] != '.') e.insert(e.begin(), '.');
    // Only the last part decides the case, not the directory: "customer" gets ".dbf", "Customer"
    // gets ".DBF", and "123", having no letters, gets ".DBF".
    bool lowerCase = hasLower(name) && !hasUpper(name);
    for (char& c : e) {
        if (lowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!lowerCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s + e;
}

std::string newFilePath(std::string_view typed, std::string_view ext) {
    if (hasNul(typed) || hasNul(ext)) return {};
    std::string norm = normalizeSeparators(typed);
    std::string dir = pathDir(norm);
    std::string name = pathName(norm);
    std::string realDir = dir;
    if (!dir.empty()) {
        std::string r = resolvePath(dir);
        if (!r.empty()) {
            while (r.size() > 1 && r.back() == '/') r.pop_back();
            // resolvePath may return the directory with or without its final slash, so slashes are
            // stripped and one is added; the root already is one.
            realDir = (r == "/") ? r : r + "/";
        }
    }
    // The extension step must come before the dot is dropped: "NOTES." is left without an
    // extension and then becomes "NOTES". In the other order it would be given one.
    std::string candidate = dropTrailingDot(realDir + withDefaultExt(name, ext));
    std::string existing = resolvePath(candidate);
    return existing.empty() ? candidate : existing;
}

}  // namespace dovrel
