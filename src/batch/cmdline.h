// The program's command line: up to five positional words (table, index,
// switches, view, configuration file; sorted into slots by PARAMPLACE) and
// options beginning with "--", which never collide with the positional
// words. "--help" and "--version" are built in; further options that run
// the program without its screen (batch options) register themselves with
// registerBatchOption and are listed by --help.
//
// A batch option must be the first word; every word after it is its own
// argument. A lone "--" ends the options: the words after it are positional
// even when they begin with "--".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dovrel {

inline constexpr int kMaxPositionalWords = 5;

struct BatchOption {
    std::string name;     // "--export"
    std::string usage;    // "TABLE FILE", shown after the name by --help
    std::string summary;  // one line for --help
    // Runs the option with the words after it; returns the exit status.
    std::function<int(const std::vector<std::string>& args)> run;
};

// Adds (or replaces, by name) a batch option.
void registerBatchOption(BatchOption option);
const std::vector<BatchOption>& batchOptions();
// Calls the registration function of every module that has batch options.
// main calls it before reading the command line.
void registerAllBatchOptions();

struct CommandLine {
    bool help = false;
    bool version = false;
    const BatchOption* batch = nullptr;  // a batch option was given
    std::vector<std::string> batchArgs;  // the words after it
    std::vector<std::string> words;      // the positional words, in order
    std::string error;                   // not empty: the command line is wrong
};

// Reads argv[1..argc-1].
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The texts of --help and --version.
std::string helpText();
std::string versionText();

}  // namespace dovrel
