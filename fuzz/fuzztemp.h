// The scratch folder of a fuzz target: made on first use on the memory file
// system (/dev/shm) or else in the system's temporary folder, and removed with everything in it when the program ends
// (a normal end, or the exit at the end of a timed fuzzing run). A run that
// crashes keeps it, beside the crashing input, for a look.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace dovrel::fuzz {

inline const std::string& scratchFolder(const char* name) {
    struct Folder {
        std::string path;
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder = [name] {
        // On the memory file system where the machine has one: the files an
        // input becomes are written and read at memory speed, never on disk.
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string templ = (base / (std::string(name) + ".XXXXXX")).string();
        if (!::mkdtemp(templ.data())) std::abort();
        return Folder{templ};
    }();
    return folder.path;
}

}  // namespace dovrel::fuzz
