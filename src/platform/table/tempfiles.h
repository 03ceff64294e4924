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
//     never is: see NtxFile::checkReplaceable);
//   - installAll() puts several new files in place as one change (a packed
//     or inserted table with its new indexes): every file is synced first,
//     then a redo record "TABLE.dovrel-redo" naming each new file and the
//     name it takes is written and synced, then the files are renamed one
//     after another, and the record goes last. A crash before the record
//     exists leaves every old file in place (the new ones are leftovers); a
//     crash after it leaves a record that finishInterrupted() completes at
//     the next open that has the table to itself, before anything reads it;
//   - removeLeftoversInFolder() sweeps a whole folder for files of our
//     naming (new tables, memo files, indexes, sort runs of any table there)
//     whose owner has gone, sparing those a pending redo record still needs.
//     Liveness is the owner's lock: makeBeside() holds it from the moment the
//     file has its name and makes a new file when a sweep took the name
//     first, so a build under way in another process is never disturbed.
#pragma once

#include <string>
#include <vector>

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
// Removes the unowned leftovers of our naming in path's folder (any file
// "NAME.dovrel-XXXXXX"), except those a redo record there names.
void removeLeftoversInFolder(const std::string& path);
// The unowned leftovers of our naming in path's folder, for reports.
std::vector<std::string> leftoversInFolder(const std::string& path);

// The redo record of the table at tablePath.
std::string redoName(const std::string& tablePath);
// True when the table has a redo record: a change of several files was
// cut short after it committed (or is under way in another process).
bool interrupted(const std::string& tablePath);
// What finishInterrupted() did.
enum class Redo {
    None,      // there was no redo record, or its owner is still at work
    Finished,  // every file named took its name; the record is gone
    Failed,    // a rename, or the record's removal, failed (errno set): the
               // record stays for next time
};
// Completes the renames of the table's redo record, whose owner has gone.
// The caller holds the table alone. A record that does not read back whole
// (it was not written by us) is removed and its files left as leftovers.
// Only renames of a file of our naming over the name it was made beside
// are carried out.
Redo finishInterrupted(const std::string& tablePath);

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
        installed_ = false;
        fd_ = makeBeside(path, name_);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    const std::string& target() const { return path_; }
    // Syncs and renames; afterwards the caller owns the descriptor.
    bool install() {
        if (installed_) return true;
        if (!tempfiles::install(fd_, name_, path_)) return false;
        name_.clear();
        installed_ = true;
        return true;
    }
    bool installed() const { return installed_; }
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
    friend bool installAll(const std::vector<TempFile*>& files, const std::string& tablePath);
    std::string path_;
    std::string name_;
    int fd_ = -1;
    bool installed_ = false;  // it has taken its name (install, installAll)
};

// Syncs every file, then renames each over its target under the table's
// redo record (see the file comment); a target that is a link is replaced
// by the new file, never written through (callers change a table or memo
// file reached through a link in place instead). False with errno set when a file cannot be synced or the record
// cannot be written (nothing has changed then), or when a rename failed
// after the record was written (each is tried three times): when none had
// taken its name the change is given up as if the record had never been,
// else the record and the files not renamed stay for the next exclusive
// open to finish; installed() tells which files have their names.
bool installAll(const std::vector<TempFile*>& files, const std::string& tablePath);

}  // namespace dovrel::tempfiles
