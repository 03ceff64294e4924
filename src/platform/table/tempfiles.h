// Files written anew beside the file they will replace (a packed table, a
// rebuilt index): made under a name of our own, "NAME.dovrel-XXXXXX" next to
// NAME, written and synced in full, and only then renamed over NAME in one
// step, so that a failure or a crash before the rename changes nothing.
//
// Guarantees:
//   - the new file carries the mode and (where allowed) the owner of the
//     file it replaces, and an exclusive open-file-description lock on the
//     table's open-mode byte from the moment it exists: for a table this is
//     the exclusive mark other opens test, and for any file it tells that a
//     live process still owns it;
//   - removeLeftovers() deletes the files of our naming that a killed run
//     left beside NAME (and the ".packing" files of earlier versions), never
//     one whose owner is alive (its lock is still held);
//   - replaceable() refuses names reached through a symbolic link or with
//     more than one hard link: renaming over those would cut the link, so
//     a table or memo file there is rewritten in place instead (an index
//     never is: see NtxFile::checkReplaceable).
#pragma once

#include <string>

namespace dovrel::tempfiles {

// A new file beside path; -1 with errno set when it cannot be made.
int makeBeside(const std::string& path, std::string& tmpName);
// Syncs fd and renames tmpName over path; false with errno set.
bool install(int fd, const std::string& tmpName, const std::string& path);
// Closes fd (when >= 0) and deletes tmpName (when not empty).
void discard(int fd, const std::string& tmpName);
// True when path is a plain file with a single name (or does not exist).
bool replaceable(const std::string& path);
// Removes the unowned leftovers of our naming beside path.
void removeLeftovers(const std::string& path);

// Owns a temporary file until it is installed: the destructor discards a
// file that was not.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() { discard(fd_, name_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    bool make(const std::string& path) {
        path_ = path;
        fd_ = makeBeside(path, name_);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    const std::string& target() const { return path_; }
    // Syncs and renames; afterwards the caller owns the descriptor.
    bool install() {
        if (!tempfiles::install(fd_, name_, path_)) return false;
        name_.clear();
        return true;
    }
    // Deletes the file now (it was not installed).
    void drop() {
        discard(fd_, name_);
        fd_ = -1;
        name_.clear();
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    std::string path_;
    std::string name_;
    int fd_ = -1;
};

}  // namespace dovrel::tempfiles
