// What the file system holding an open file promises to shared use: which
// kind it is (local, FUSE, NFS or SMB, from statfs) and, for a network
// file system, whether its mount options keep locks on this computer or
// let it hold writes back (from /proc/self/mountinfo).
//
// For tests the environment variable DOVREL_TEST_MOUNT stands in for the
// file system: "nfs:OPTIONS", "smb:OPTIONS", "fuse:" or "local:", OPTIONS
// being a mount option list as mountinfo shows it ("rw,vers=3,nolock").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace dovrel {

enum class FileSystemKind { Local, Fuse, Nfs, Smb };

// "local", "FUSE", "NFS", "SMB".
const char* fileSystemName(FileSystemKind kind);

// The kind a statfs f_type stands for; anything not FUSE, NFS or SMB/CIFS
// is local.
FileSystemKind fileSystemKindOf(uint64_t statfsType);

struct MountFacts {
    FileSystemKind kind = FileSystemKind::Local;
    dev_t device = 0;        // st_dev of the file: one mount, one device
    std::string mountPoint;  // "" when mountinfo did not tell
    std::string options;     // the mount's and the file system's options
    // The first option found that can defeat locking or shared writing,
    // as written ("nolock", "cache=loose"), and what it risks; both empty
    // when none is known.
    std::string riskyOption;
    std::string risk;
};

// The line of a mountinfo text for device major:minor (the last one when
// several mounts show the same device); nullopt when none. The options
// given are the per-mount options and the super-block options joined by
// a comma.
struct MountLine {
    std::string mountPoint;
    std::string fsType;
    std::string options;
};
std::optional<MountLine> findMount(std::string_view mountinfo, unsigned major, unsigned minor);

// The option of a comma-separated list that can defeat shared use of a
// file system of that kind, with the risk in words; {"", ""} when none.
std::pair<std::string, std::string> lockRiskOf(FileSystemKind kind, std::string_view options);

// The facts for an open file (statfs and fstat of fd; mountinfo read only
// for network file systems). A failing statfs counts as local.
MountFacts mountFactsOf(int fd);

}  // namespace dovrel
