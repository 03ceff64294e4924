// Table file-name rules (see tablepath.h), on top of the shared path rules.
#include "platform/table/tablepath.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/files/paths.h"

namespace dovrel::tablepath {

namespace {
bool isRegularFile(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool isDirectory(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool namesDirectory(const std::string& typed) {
    if (typed.empty() || !findTable(typed).empty()) return false;
    return isDirectory(resolvePath(typed)) || isDirectory(resolvePath(withDefaultExt(typed, ".DBF")));
}

std::string findTable(const std::string& typed) {
    std::string r = resolvePath(withDefaultExt(typed, ".DBF"));
    if (isRegularFile(r)) return r;
    if (pathExt(normalizeSeparators(typed)).empty()) {
        r = resolvePath(typed);  // a table without extension, typed as such
        if (isRegularFile(r)) return r;
    }
    return "";
}

std::string newTable(const std::string& typed) { return newFilePath(typed, ".DBF"); }

std::string memoFor(const std::string& dbfPath, bool& found, const char* ext) {
    // The memo file takes the table's base name; its extension follows the
    // case of that name.
    // A base name with dots of its own ("CUST.FIXED") still takes the
    // extension after them.
    const std::string stem = pathStem(dbfPath);
    std::string letters = stem;
    std::erase(letters, '.');
    if (letters.empty()) letters = "X";
    const std::string e = withDefaultExt(letters, ext).substr(letters.size());
    std::string base = pathDir(dbfPath) + stem;
    std::string r = resolvePath(base + e);
    found = isRegularFile(r);
    return found ? r : newFilePath(base + e);
}

std::string aliasFor(const std::string& path) {
    std::string b = pathStem(normalizeSeparators(path));
    std::string a;
    for (char c : b) {
        unsigned char u = static_cast<unsigned char>(c);
        a += (std::isalnum(u) || c == '_') ? static_cast<char>(std::toupper(u)) : '_';
    }
    if (a.empty() || std::isdigit(static_cast<unsigned char>(a[0]))) a.insert(0, "_");
    return a;
}

}  // namespace dovrel::tablepath
