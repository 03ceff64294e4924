// The scratch folder of a fuzz target: made on first use in the system's
// temporary folder, and removed with everything in it when the program ends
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
        std::string templ = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
        if (!::mkdtemp(templ.data())) std::abort();
        return Folder{templ};
    }();
    return folder.path;
}

}  // namespace dovrel::fuzz
