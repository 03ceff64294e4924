// File system kinds and their mount options (see mounts.h).
#include "platform/files/mounts.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

namespace dovrel {

namespace {

// Works out from an open descriptor what kind of file system holds the file and which mount option
// weakens locking there. mountFactsOf drives the rest: the statfs type number gives the kind, the
// device number from fstat selects the mountinfo line in findMount, and lockRiskOf scans that
// line's options. The parsing helpers work only on the text they are given. A step that fails
// leaves the fields it would fill at their defaults, and no error is reported.
constexpr uint64_t kNfsMagic = 0x6969;
constexpr uint64_t kSmbMagic = 0x517B;
constexpr uint64_t kCifsMagic = 0xFF534D42;
constexpr uint64_t kSmb2Magic = 0xFE534D42;
constexpr uint64_t kFuseMagic = 0x65735546;

constexpr const char* kLocksStayHere =
    "locks stay on this computer, so users of other computers are not kept out of the records and tables locked "
    "here and can overwrite each other's changes";
constexpr const char* kWritesHeldBack =
    "this computer may hold writes back and read old data, so changes made on other computers can be lost or "
    "overwritten";

// Empty pieces are kept, so word positions stay true and even an empty text gives one piece. The
// pieces are views into text, which must outlive them.
std::vector<std::string_view> splitOn(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits one byte: \377 is 3*64 + 7*8 + 7 =
        // 255, and \040 is 4*8 = 32, a blank. A backslash without three such digits after it is
        // copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<FileSystemKind> kindNamed(std::string_view name) {
    if (name == "nfs" || name == "nfs4") return FileSystemKind::Nfs;
    if (name == "smb" || name == "smb3" || name == "cifs") return FileSystemKind::Smb;
    if (name == "fuse") return FileSystemKind::Fuse;
    if (name == "local") return FileSystemKind::Local;
    return std::nullopt;
}

}  // namespace

const char* fileSystemName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fuse: return "FUSE";
        case FileSystemKind::Nfs: return "NFS";
        case FileSystemKind::Smb: return "SMB";
        case FileSystemKind::Local: break;
    }
    return "local";
}

FileSystemKind fileSystemKindOf(uint64_t t) {
    if (t == kNfsMagic) return FileSystemKind::Nfs;
    if (t == kSmbMagic || t == kCifsMagic || t == kSmb2Magic) return FileSystemKind::Smb;
    if (t == kFuseMagic) return FileSystemKind::Fuse;
    return FileSystemKind::Local;
}

std::optional<MountLine> findMount(std::string_view mountinfo, unsigned major, unsigned minor) {
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    std::optional<MountLine> found;
    for (std::string_view line : splitOn(mountinfo, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> w = splitOn(line, ' ');
        // Six fixed words, the dash and three words after it make at least ten. The empty piece
        // after a final newline is dropped here too.
        if (w.size() < 10 || w[2] != device) continue;
        // The number of optional words varies, so the dash has to be searched for: with one such
        // word it stands at 7 instead of 6.
        size_t dash = 6;
        while (dash < w.size() && w[dash] != "-") ++dash;
        // Keeps w[dash + 3] in range, and also drops a line without a dash, where dash has run to
        // w.size().
        if (dash + 3 >= w.size()) continue;
        MountLine m;
        m.mountPoint = unescape(w[4]);
        m.fsType = std::string(w[dash + 1]);
        m.options = std::string(w[5]) + "," + std::string(w[dash + 3]);
        found = std::move(m);
    }
    return found;
}

// Options are compared whole and in list order, so "rw,vers=3,nolock" on NFS yields "nolock",
// while "local_lock=none" does not match. FUSE and local kinds get the empty pair.
std::pair<std::string, std::string> lockRiskOf(FileSystemKind kind, std::string_view options) {
    for (std::string_view o : splitOn(options, ',')) {
        if (kind == FileSystemKind::Nfs) {
            if (o == "nolock" || o == "local_lock=all" || o == "local_lock=posix")
                return {std::string(o), kLocksStayHere};
        } else if (kind == FileSystemKind::Smb) {
            if (o == "nobrl") return {std::string(o), kLocksStayHere};
            if (o == "cache=loose" || o == "cache=singleclient" || o == "cache=ro")
                return {std::string(o), kWritesHeldBack};
        }
    }
    return {"", ""};
}

MountFacts mountFactsOf(int fd) {
    MountFacts facts;
    struct stat st;
    if (::fstat(fd, &st) == 0) facts.device = st.st_dev;
    if (const char* forced = std::getenv("DOVREL_TEST_MOUNT")) {
        const std::string_view f(forced);
        const size_t colon = f.find(':');
        if (auto kind = kindNamed(f.substr(0, colon))) {
            facts.kind = *kind;
            facts.options = colon == std::string_view::npos ? "" : std::string(f.substr(colon + 1));
            std::tie(facts.riskyOption, facts.risk) = lockRiskOf(facts.kind, facts.options);
            return facts;
        }
    }
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return facts;
    facts.kind = fileSystemKindOf(static_cast<uint64_t>(fs.f_type));
    if (facts.kind == FileSystemKind::Local) return facts;
    std::ifstream in("/proc/self/mountinfo");
    // The extra parentheses keep this from being read as a function declaration. If the file
    // cannot be opened the text is empty, findMount finds nothing, and the options and risk stay
    // empty.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto line = findMount(text, major(st.st_dev), minor(st.st_dev))) {
        facts.mountPoint = line->mountPoint;
        facts.options = line->options;
        std::tie(facts.riskyOption, facts.risk) = lockRiskOf(facts.kind, facts.options);
    }
    return facts;
}

}  // namespace dovrel
