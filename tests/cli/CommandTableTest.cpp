#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "Commands.h"
#include "TemporaryDirectory.h"
#include "export/ListFormats.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

// Each option as its command's help shows it, given a value where it takes one.
std::string spelled(const cli::CommandOption& option) {
    return "--" + std::string(option.longName) + (option.valueName.empty() ? "" : "=x");
}

// Every row of the table is reached: the program's help lists it, its name runs it, and each
// of its options is accepted and shown in its help.
TEST(CommandTable, EveryCommandIsListedHelpedAndRun) {
    const std::string programHelp = runCliInProcess({"--help"}).out;
    for (const cli::Command* command : cli::commands()) {
        const std::string name(command->name);
        SCOPED_TRACE(name);
        EXPECT_NE(programHelp.find("\n  " + name + " "), std::string::npos);
        std::vector<std::string> arguments{name};
        for (const cli::CommandOption& option : command->options) {
            arguments.push_back(spelled(option));
        }
        arguments.push_back("--help");
        const auto help = runCliInProcess(arguments);
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind("Usage: orlinde-cli " + name + " ", 0), 0u) << help.out;
        for (const cli::CommandOption& option : command->options) {
            EXPECT_NE(help.out.find("--" + std::string(option.longName)), std::string::npos)
                << option.longName;
        }
        EXPECT_EQ(runCliInProcess({name, "--no-such-option"}).err,
                  "orlinde-cli: " + name + ": unknown option '--no-such-option'\n");
    }
    EXPECT_EQ(runCliInProcess({"nothing"}).err,
              "orlinde-cli: unknown command 'nothing'; see 'orlinde-cli --help'\n");
}

// The manual page and the README's command list keep up with the table: every command, every
// option (by its short or its long name) and every format of hash -f.
TEST(CommandTable, ManualAndReadmeNameEveryCommand) {
    const std::string manual = test::readFile(ORLINDE_SOURCE_DIR "/packaging/orlinde-cli.1");
    const std::string readme = test::readFile(ORLINDE_SOURCE_DIR "/README.md");
    const std::size_t commandsSection = manual.find("\n.SH COMMANDS\n");
    const std::size_t cliSection = readme.find("\n## orlinde-cli\n");
    ASSERT_NE(commandsSection, std::string::npos);
    ASSERT_NE(cliSection, std::string::npos);
    // roff writes each hyphen of an option as "\-".
    const auto roff = [](std::string_view text) {
        std::string escaped;
        for (const char character : text) {
            escaped += character == '-' ? "\\-" : std::string(1, character);
        }
        return escaped;
    };
    for (const cli::Command* command : cli::commands()) {
        const std::string name(command->name);
        SCOPED_TRACE(name);
        EXPECT_NE(manual.find("\n.B orlinde-cli " + name + "\n"), std::string::npos);
        EXPECT_NE(manual.find("\n.TP\n.B " + name + "\n", commandsSection), std::string::npos);
        EXPECT_NE(readme.find("\norlinde-cli " + name + " ", cliSection), std::string::npos);
        for (const cli::CommandOption& option : command->options) {
            const std::string shortName = roff(std::string{'-', option.shortName});
            const bool named =
                manual.find(roff("--" + std::string(option.longName))) != std::string::npos ||
                (option.shortName != 0 && (manual.find(shortName + ' ') != std::string::npos ||
                                           manual.find(shortName + '\n') != std::string::npos));
            EXPECT_TRUE(named) << option.longName;
        }
    }
    const std::size_t formatSynopsis = manual.find(".RB [ \\-f\n");
    ASSERT_NE(formatSynopsis, std::string::npos);
    const std::string formatLine =
        manual.substr(formatSynopsis, manual.find("]\n", formatSynopsis) - formatSynopsis);
    for (const ListExport::ListFormat& format : ListExport::listFormats) {
        const std::string name(format.cliName);
        EXPECT_NE(formatLine.find(name), std::string::npos) << name;
        EXPECT_NE(readme.find('`' + name + '`', cliSection), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace orlinde
