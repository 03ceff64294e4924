// The index-list services: attaching a window's list to its work area,
// reading key expressions back, and checking an index file's key against
// the table before it joins a list.
//
// NTX header as read here (the rest of the header belongs to the engine):
//   offset  size  meaning
//   22      250   key expression, ended by a NUL (or filling all 250 bytes)
#include "commands/index_list.h"

#include "desktop/wintable.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/fileio.h"
#include "platform/table/orders.h"
#include "ui/utils.h"

namespace dovrel {

namespace {

constexpr size_t kKeyOffset = 22;
constexpr size_t kKeyBytes = 250;

bool endsWithNtx(const std::string& upper) {
    return upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".NTX") == 0;
}

}  // namespace

bool DBSETINDEX(const std::string& file) { return ORDLISTADD(file); }

bool ATTACHINDE(const std::vector<std::string>& files) {
    try {
        ORDLISTCLE();
        for (const std::string& f : files) {
            if (trimBlanks(f).empty()) continue;
            if (!DBSETINDEX(f)) return false;
        }
        return true;
    } catch (const Break&) {
        // The error handler has told the user; the rest stays unattached.
        return false;
    }
}

std::string INDEXKEY(int n) { return ORDKEY(n < 0 ? 0 : n); }

std::string RAWINDEXOP(const std::string& file) {
    const int h = FOPEN(file, kFoRead | kFoShared);
    if (h < 0) return kUnreadableKey;
    std::string buf;
    const bool positioned = FSEEK(h, static_cast<int64_t>(kKeyOffset), 0) == static_cast<int64_t>(kKeyOffset);
    const int64_t got = positioned ? FREAD(h, buf, static_cast<int64_t>(kKeyBytes)) : 0;
    FCLOSE(h);
    if (got < static_cast<int64_t>(kKeyBytes)) return kUnreadableKey;
    const size_t nul = buf.find('\0');
    if (nul != std::string::npos) return buf.substr(0, nul);
    return rtrimBlanks(buf);
}

bool OPENINDEX(const std::string& file) {
    const std::string key = RAWINDEXOP(file);
    // An empty key would pass TYPE's test ("U" aside) only by accident.
    if (key == kUnreadableKey || trimBlanks(key).empty()) return false;
    return TYPE(key).find('U') == std::string::npos;
}

bool indexListEmpty(const std::vector<std::string>& list) {
    return list.empty() || (list.size() == 1 && list[0].empty());
}

std::vector<std::string> indexListAdd(std::vector<std::string> list, const std::string& name) {
    if (indexListEmpty(list)) return {name};
    list.push_back(name);
    return list;
}

int nextIndexNumber() {
    const std::vector<std::string> list = WININDEXFI();
    return indexListEmpty(list) ? 1 : static_cast<int>(list.size()) + 1;
}

std::string indexListName(const std::string& typed) {
    std::string name = upperCase(trimBlanks(typed));
    if (!endsWithNtx(name)) name += ".NTX";
    return name;
}

}  // namespace dovrel
