#pragma once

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

}  // namespace orlinde::test
