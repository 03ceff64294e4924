// Plain file services by handle, and directory listings.
//
// Handles are small non-negative integers; -1 means failure, and FERROR()
// then holds the operating-system code of the last file service (DOS
// numbering, error.h: 2 not found, 5 access denied, 32 sharing ...), 0 after
// a success. Names are resolved by the path rules of paths.h before use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// Open modes: the low two bits choose the access (0 read only, 1 write only,
// 2 read and write); the sharing bits (16, 32, 48, 64) are accepted as they
// come but take no lock: files opened here are plain files, and the table
// engine keeps its own locks on tables.
inline constexpr int kFoRead = 0;
inline constexpr int kFoWrite = 1;
inline constexpr int kFoReadWrite = 2;
inline constexpr int kFoShared = 64;

int FOPEN(std::string_view name, int mode = kFoRead);
// Creates (or truncates) a file for writing and reading; -1 on failure.
int FCREATE(std::string_view name);
// Reads up to count bytes into buffer (resized to what was read); returns
// the number read, 0 at the end, and 0 with FERROR() set on failure.
int64_t FREAD(int handle, std::string& buffer, int64_t count);
// Writes text; returns the number of bytes written (less on a full disk,
// with FERROR() set).
int64_t FWRITE(int handle, std::string_view text);
// Moves the file position: origin 0 from the start, 1 from the current
// position, 2 from the end. Returns the new position, or the old one with
// FERROR() set when the move is not possible (a position before the start).
int64_t FSEEK(int handle, int64_t offset, int origin = 0);
// Closes a handle; false (with FERROR() set) for an unknown handle.
bool FCLOSE(int handle);
int FERROR();

// True when a file (not a directory) matches the name; the name may hold the
// wildcards "*" and "?" in its last part, matched without regard to case.
bool FILE(std::string_view pattern);

// One entry of a directory listing.
struct DirEntry {
    std::string name;                  // the real name on disk
    int64_t size = 0;                  // bytes (0 for a directory)
    int year = 0, month = 0, day = 0;  // last change, local time
    std::string time;                  // "hh:mm:ss"
    std::string attr;                  // "D" for a directory, "" for a plain file,
                                       // "H" added for a hidden (dot) name, "R" when read only
    bool isDir() const { return attr.find('D') != std::string::npos; }
};

// Lists what matches pattern: a directory part (either separator) and a
// last part with "*" and "?" ("*.*" and "*" match every name; a last part
// ending in ".*" also matches names without an extension, as the family
// lists them). Matching is without regard to case. attrs "D" includes
// directories (with "." and ".." where they exist), "H" hidden names; plain
// files are always included. An empty pattern lists the current directory.
// A directory that cannot be read gives an empty list.
std::vector<DirEntry> DIRECTORY(std::string_view pattern = {}, std::string_view attrs = {});

// The current directory without the leading "/" (the family shows the
// directory below the drive root; here the file system root stands in):
// "home/ann/data", and "" at the root.
std::string CURDIR();

// True when name matches a DOS wildcard pattern ("*", "?"), without regard
// to case; "*.*" matches every name, "x.*" also matches "x".
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace dovrel
