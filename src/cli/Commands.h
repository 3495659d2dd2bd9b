#pragma once

#include <span>
#include <string>

#include "CliSupport.h"

// One entry point per subcommand. Each takes the arguments after its own name.
namespace orlinde::cli {

int runTextCommand(std::span<const std::string> arguments, CliContext& context);
int runHashCommand(std::span<const std::string> arguments, CliContext& context);
int runCompareCommand(std::span<const std::string> arguments, CliContext& context);
int runCheckCommand(std::span<const std::string> arguments, CliContext& context);
int runVerifyCommand(std::span<const std::string> arguments, CliContext& context);

// The whole program: global options and dispatch to the subcommands. Never throws.
int runCli(std::span<const std::string> arguments, CliContext& context);

}  // namespace orlinde::cli
