// Reading the command line; the texts of --help and --version.
#include "batch/cmdline.h"

#include <algorithm>

#include "batch/batch.h"

namespace dovrel {

namespace {

// Turns the command line into a CommandLine and builds the --help and --version texts, both
// working from one shared list of batch options. Registration fills that list, parseCommandLine
// looks names up in it and helpText prints it, so registration has to come first. The list is a
// function-local static, built at the first call, so an option may be registered at any point of
// start-up without depending on the order in which globals are constructed.
std::vector<BatchOption>& options() {
    static std::vector<BatchOption> list;
    return list;
}

}  // namespace

// Names stay unique in the list. A second registration under the same name overwrites the entry
// where it stands, so its place in the --help listing does not change.
void registerBatchOption(BatchOption option) {
    auto& list = options();
    auto it = std::find_if(list.begin(), list.end(), [&](const BatchOption& o) { return o.name == option.name; });
    if (it != list.end())
        *it = std::move(option);
    else
        list.push_back(std::move(option));
}

const std::vector<BatchOption>& batchOptions() { return options(); }

// Until this has run, parseCommandLine reports the batch options registered here as unknown and
// helpText leaves them out.
void registerAllBatchOptions() {
    // Modules with batch options add their registration call here.
    registerBatchCommands();
}

// Expects the words without the program name. The first error ends the reading, and the result
// then still holds whatever was gathered before it, so callers need to look at error first.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first "--" is dropped; a second one is kept as a positional word.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && a.size() > 2 && a.compare(0, 2, "--") == 0) {
            // Reading goes on after --help and --version, so an unknown option later on the line
            // is still an error.
            if (a == "--help") {
                cl.help = true;
                continue;
            }
            if (a == "--version") {
                cl.version = true;
                continue;
            }
            const auto& list = options();
            // The match is exact, including case. It comes before the position test, so a misspelt
            // option is called unknown wherever it stands.
            auto it = std::find_if(list.begin(), list.end(), [&](const BatchOption& o) { return o.name == a; });
            if (it == list.end()) {
                cl.error = "unknown option " + a + " (dovrel --help lists the options)";
                return cl;
            }
            // Also refuses a batch option that follows --help or --version, not just one after a
            // table name.
            if (i != 0) {
                cl.error = a + " must be the first word of the command line";
                return cl;
            }
            // Points into the shared list: registering another option afterwards can move the
            // entries and leave this pointer dangling.
            cl.batch = &*it;
            // i is 0 here, so everything after the first word is passed on unread: "--verify
            // --repair cust.dbf" gives {"--repair", "cust.dbf"}. Neither "--" nor the limit of
            // five words applies to these.
            cl.batchArgs.assign(args.begin() + 1, args.end());
            return cl;
        }
        cl.words.push_back(a);
    }
    // Five words pass and six fail; with --help or --version the count does not matter.
    if (!cl.help && !cl.version && cl.words.size() > static_cast<size_t>(kMaxPositionalWords))
        cl.error = "too many words: at most five (table, index, switches, view, configuration file)";
    return cl;
}

std::string versionText() { return "Dovrel  Version 1.0\n"; }

std::string helpText() {
    std::string t =
        "Usage: dovrel [TABLE [INDEX]] [/SWITCHES...] [@VIEW] [@CONFIG.INI]\n"
        "       dovrel --help | --version\n"
        "\n"
        "Full-screen viewer and editor for dBASE tables (DBF, DBT memos, NTX indexes).\n"
        "\n"
        "Up to five words, sorted by their first character:\n"
        "  TABLE          the first plain word: the table opened in window 1\n"
        "  INDEX          the second plain word: an index opened for that table\n"
        "                 (a third plain word replaces the second)\n"
        "  /SWITCHES      every word beginning with \"/\" (they may be joined: /43/C2)\n"
        "                 (an absolute path such as /srv/data/cust.dbf is a TABLE or INDEX)\n"
        "  @VIEW          a word beginning with \"@\" without \".INI\": the view name\n"
        "  @CONFIG.INI    a word beginning with \"@\" containing \".INI\": configuration file\n"
        "\n"
        "Switches (any case):\n"
        "  /25 /43 /50    run the screen in 25, 43 or 50 rows (given back at exit)\n"
        "  /M             monochrome palette (also chosen on a display without colour)\n"
        "  /C1 .. /C4     alternative menu-bar palettes\n"
        "  /CPnnn         the code page of the table named here (866, 1252 ...)\n"
        "\n"
        "Environment:\n"
        "  USE            when set, replaces the fifth word by \"@\" and its value\n"
        "                 (a configuration file when it contains \".INI\", else a view)\n"
        "  DOVREL_PRINTER the print command, run without a shell (default \"lp\")\n"
        "  DOVREL_NOMOUSE=1  work by keys only, even where the terminal reports a mouse\n"
        "  DOVREL_MOUSE=0    leave the terminal's mouse reporting off\n"
        "  DOVREL_KITTY_KEYS=0  do not ask for the extended keyboard protocol\n"
        "  DOVREL_CODEPAGE the code page of tables that name none (default 437)\n"
        "  DOVREL_SORT_MEMORY   MiB an index build sorts in memory (default 256);\n"
        "                 beyond it, sorted runs go to files beside the index\n"
        "\n"
        "Keys:\n"
        "  F12            stands for Alt pressed and released alone: the menu bar\n"
        "  Shift-arrows   move versus resize a window (Shift held while an arrow is read)\n"
        "  Alt-X          leave the program (also File > eXit)\n"
        "  Alt-F1         memory report\n"
        "  Alt-F2         environment summary: the open tables and their indexes\n"
        "\n"
        "Configuration file (first 1024 bytes, lines ending in CR LF, never written):\n"
        "  FILE:name      the table to open\n"
        "  INDEX:name     the index to open\n"
        "  MODE:switches  switches added to those of the command line\n"
        "  VIEW:name      the view name\n"
        "  CODEPAGE:nnn   the code page of tables that name none (/CPnnn: one table)\n"
        "  Its FILE:, INDEX: and VIEW: lines win over the command line.\n"
        "\n"
        "Options:\n"
        "  --help         this text\n"
        "  --version      the program's version\n";
    for (const BatchOption& o : options()) {
        // The summary starts at column 17, in line with the fixed option lines above. "  --export
        // TABLE FILE" is 21 characters, so its summary goes on the next line behind 17 spaces; a
        // head of 16 still fits, with one space after it.
        std::string head = "  " + o.name + (o.usage.empty() ? "" : " " + o.usage);
        if (head.size() < 17)
            head.append(17 - head.size(), ' ');
        else
            head += "\n" + std::string(17, ' ');
        t += head + o.summary + "\n";
    }
    return t;
}

}  // namespace dovrel
