// Table file-name rules (see tablepath.h).
#include "platform/table/tablepath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace dovrel::tablepath {

namespace {

std::string normalize(const std::string& typed) {
    std::string s = typed;
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':')
        s = s.substr(2);  // "C:/x" is "/x", "C:x" is "x"
    return s;
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Looks name up in dir without regard to case; "" when absent.
std::string matchInDir(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::vector<std::string> hits;
    while (struct dirent* e = ::readdir(d)) {
        if (iequal(e->d_name, name)) hits.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (hits.empty()) return "";
    std::sort(hits.begin(), hits.end());
    return hits.front();
}

std::string resolve(const std::string& typed) {
    std::string p = normalize(typed);
    if (p.empty()) return "";
    if (exists(p)) return p;
    std::string out = p[0] == '/' ? "/" : "";
    size_t i = p[0] == '/' ? 1 : 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (!part.empty()) {
            std::string cand = out + part;
            if (!exists(cand)) {
                std::string m = matchInDir(out.empty() ? "." : out, part);
                if (m.empty()) return "";
                cand = out + m;
            }
            out = cand;
            if (j < p.size()) out += "/";
        }
        i = j + 1;
    }
    return out;
}

bool hasLower(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}
bool hasUpper(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
}

std::string baseName(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool hasExtension(const std::string& p) {
    std::string b = baseName(p);
    size_t dot = b.find_last_of('.');
    return dot != std::string::npos && dot > 0;
}

std::string withExt(const std::string& p, const char* lower) {
    if (hasExtension(p)) return p;
    std::string b = baseName(p);
    std::string ext = lower;
    if (!(hasLower(b) && !hasUpper(b)))
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return p + ext;
}

}  // namespace

std::string findTable(const std::string& typed) {
    std::string p = normalize(typed);
    std::string r = resolve(withExt(p, ".dbf"));
    if (!r.empty()) return r;
    if (!hasExtension(p)) {
        r = resolve(p);  // a table without extension, typed as such
        struct stat st;
        if (!r.empty() && ::stat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return r;
    }
    return "";
}

std::string newTable(const std::string& typed) {
    std::string p = withExt(normalize(typed), ".dbf");
    std::string r = resolve(p);
    if (!r.empty()) return r;
    size_t s = p.find_last_of('/');
    if (s == std::string::npos) return p;
    std::string dir = resolve(p.substr(0, s == 0 ? 1 : s));
    if (dir.empty()) return p;
    if (dir != "/") dir += "/";
    return dir + p.substr(s + 1);
}

std::string memoFor(const std::string& dbfPath, bool& found) {
    std::string dir, base = baseName(dbfPath);
    if (base.size() != dbfPath.size()) dir = dbfPath.substr(0, dbfPath.size() - base.size());
    size_t dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    std::string name = stem + ((hasLower(stem) && !hasUpper(stem)) ? ".dbt" : ".DBT");
    if (exists(dir + name)) {
        found = true;
        return dir + name;
    }
    std::string m = matchInDir(dir.empty() ? "." : dir.substr(0, dir.size() > 1 ? dir.size() - 1 : 1), name);
    if (!m.empty()) {
        found = true;
        return dir + m;
    }
    found = false;
    return dir + name;
}

std::string aliasFor(const std::string& path) {
    std::string b = baseName(normalize(path));
    size_t dot = b.find_last_of('.');
    if (dot != std::string::npos && dot > 0) b = b.substr(0, dot);
    std::string a;
    for (char c : b) {
        unsigned char u = static_cast<unsigned char>(c);
        a += (std::isalnum(u) || c == '_') ? static_cast<char>(std::toupper(u)) : '_';
    }
    if (a.empty() || std::isdigit(static_cast<unsigned char>(a[0]))) a.insert(0, "_");
    return a;
}

}  // namespace dovrel::tablepath
