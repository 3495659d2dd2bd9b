#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace orlinde::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs orlinde-cli in-process with the given arguments and standard input.
CliRun runCliInProcess(const std::vector<std::string>& arguments, const std::string& input = {},
                       std::stop_token stopToken = {});

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs a program (found on PATH) in a folder and collects what it prints. Without privileges,
// a test running as root runs the program as the user nobody, for whom file permissions bind.
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, bool withoutPrivileges = false);

}  // namespace orlinde::test
