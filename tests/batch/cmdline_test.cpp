// Reading the command line: positional words, --help, --version, batch
// options and wrong command lines.
#include "batch/cmdline.h"

#include <gtest/gtest.h>

namespace dovrel {
namespace {

// Feeds argument lists through parseCommandLine and compares the flags, the error state and the
// words with what each row expects. A batch option registered at the start lets the same parser be
// followed as far as running the handler it selected. The second test looks at the help and
// version texts alone and parses nothing.
TEST(CommandLine, Cases) {
    // Must come before the parsing below, where the rows expect --probe to be known and --nonsense
    // not. The handler returns its argument count, so a run shows what it was given.
    registerBatchOption({"--probe", "TABLE", "test option",
                         [](const std::vector<std::string>& a) { return static_cast<int>(a.size()); }});
    struct Case {
        std::vector<std::string> args;
        bool help, version, batch, error;
        std::vector<std::string> words;
    };
    // clang-format off
    const Case cases[] = {
        {{}, false, false, false, false, {}},
        {{"cust.dbf", "name.ntx", "/43", "@v", "@x.ini"}, false, false, false, false,
         {"cust.dbf", "name.ntx", "/43", "@v", "@x.ini"}},
        {{"--help"}, true, false, false, false, {}},
        {{"cust", "--version"}, false, true, false, false, {"cust"}},
        {{"--probe", "a", "b"}, false, false, true, false, {}},
        {{"cust", "--probe"}, false, false, false, true, {}},   // batch option not first
        {{"--nonsense"}, false, false, false, true, {}},
        {{"a", "b", "c", "d", "e", "f"}, false, false, false, true, {"a", "b", "c", "d", "e", "f"}},
        {{"--", "--odd-name.dbf"}, false, false, false, false, {"--odd-name.dbf"}},
        {{"-x", "/m"}, false, false, false, false, {"-x", "/m"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        CommandLine cl = parseCommandLine(c.args);
        // Only the first argument labels a failure, so the rows starting with "cust" share one
        // label.
        const std::string what = c.args.empty() ? "<none>" : c.args[0];
        EXPECT_EQ(cl.help, c.help) << what;
        EXPECT_EQ(cl.version, c.version) << what;
        EXPECT_EQ(cl.batch != nullptr, c.batch) << what;
        EXPECT_EQ(!cl.error.empty(), c.error) << what << ": " << cl.error;
        // Words are left unchecked after an error, so the six listed for "a" to "f" are not
        // compared.
        if (!c.error) {
            EXPECT_EQ(cl.words, c.words) << what;
        }
    }
    CommandLine cl = parseCommandLine({"--probe", "a", "b"});
    // Ends the test here on null, before the pointer is followed.
    ASSERT_NE(cl.batch, nullptr);
    // The result 2 counts "a" and "b"; the option's own name is not among batchArgs.
    EXPECT_EQ(cl.batch->run(cl.batchArgs), 2);
}

TEST(CommandLine, HelpListsWordsSwitchesEnvironmentAndKeys) {
    const std::string h = helpText();
    // clang-format off
    for (const char* item : {"TABLE", "INDEX", "/SWITCHES", "@VIEW", "@CONFIG.INI", "/25", "/43", "/50", "/M",
                             "/C1", "USE", "FILE:", "INDEX:", "MODE:", "VIEW:", "--help", "--version",
                             "DOVREL_PRINTER", "DOVREL_NOMOUSE", "DOVREL_MOUSE", "F12", "Alt-X", "Alt-F2"})
        EXPECT_NE(h.find(item), std::string::npos) << item;
    // clang-format on
    EXPECT_EQ(versionText(), "Dovrel  Version 1.0\n");
}

}  // namespace
}  // namespace dovrel
