#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CliSupport.h"

// The commands of orlinde-cli, one row each: what the program's help lists, what each
// command's help shows, how its arguments are parsed and what runs it all come from the row.
namespace orlinde::cli {

// One option of a command, as it is parsed and as the command's help shows it.
struct CommandOption {
    char shortName = 0;  // 0: a long name only
    std::string_view longName{};
    std::string_view valueName{};  // "LIST"; empty for a flag
    // One paragraph, wrapped to the help's width; "\n" ends a line where the wrap would not.
    std::string help{};
    bool valueAttached = false;  // shown as --name=VALUE
};

struct Command {
    std::string_view name{};
    std::string_view synopsis{};  // after the name, in the program's help
    std::string_view summary{};   // in the program's help; "\n" ends a line
    // The forms the command's own help opens with, each line ended by "\n" but the last and
    // not wrapped; none: the synopsis.
    std::vector<std::string_view> usages{};
    // The paragraph of the command's own help; "\n" ends a line where the wrap would not.
    std::string_view description{};
    // Every command takes -h, --help besides.
    std::vector<CommandOption> options{};
    // The help lines up long-only options with the long names of the others.
    bool alignsLongOnlyOptions = false;
    // Runs the command with its parsed arguments; returns its exit status.
    int (*run)(const ParsedArguments& arguments, CliContext& context) = nullptr;
};

// In the order the program's help lists them.
std::span<const Command* const> commands();
// The command of that name, or nothing.
const Command* findCommand(std::string_view name);

// The command's own help.
std::string commandHelp(const Command& command);
// The program help's list of the commands.
std::string commandList();
// Parses a command's arguments by its options. Throws UsageError.
ParsedArguments parseArguments(const Command& command, std::span<const std::string> arguments);

// The whole program: global options and dispatch to the commands. Never throws.
int runCli(std::span<const std::string> arguments, CliContext& context);

}  // namespace orlinde::cli
