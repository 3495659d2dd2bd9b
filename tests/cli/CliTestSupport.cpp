#include "CliTestSupport.h"

#include <sstream>
#include <vector>

#include "Commands.h"

namespace orlinde::test {

CliRun runCliInProcess(const std::vector<std::string>& arguments, const std::string& input,
                       std::stop_token stopToken) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{in, out, err, stopToken, false};
    CliRun run;
    run.status = cli::runCli(arguments, context);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace orlinde::test
