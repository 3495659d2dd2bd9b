#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde {
namespace {

using test::runCliInProcess;

// More entries and lines than a list could have before, cheaply: one file named by 100,001
// lines (one group, read once), among a million comment lines. The report has every entry.
TEST(CheckLongLists, AListOfAnyLengthIsVerified) {
    test::TemporaryDirectory folder;
    test::writeFile(folder.path() / "f", "");
    std::string list;
    const std::string line = "d41d8cd98f00b204e9800998ecf8427e  f\n";
    for (int i = 0; i < 100'001; ++i) {
        list += line;
        if (i < 900'000 / 100) {
            list += std::string(100, '\n');
        }
    }
    list += "d41d8cd98f00b204e9800998ecf8427e  ./f\n";
    list += "00000000000000000000000000000000  f\n";
    test::writeFile(folder.path() / "MD5SUMS", list);
    const std::filesystem::path report = folder.path() / "report.csv";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const auto run = runCliInProcess({"check", "--quiet", "--jobs", jobs, "--report",
                                          report.native(), (folder.path() / "MD5SUMS").native()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "f: FAILED\n");
        EXPECT_EQ(run.err,
                  "100003 entries: 100002 matched, 1 mismatched, 0 errors; 900000 comments/blank "
                  "lines ignored\n");
        // Every entry in the list's order, the last two with line numbers past a million.
        const std::string written = test::readFile(report);
        EXPECT_EQ(written.find("\n1,\"f\",\"MD5\""), written.find('\n'));
        EXPECT_NE(
            written.find("\n1000002,\"./f\",\"MD5\",\"d41d8cd98f00b204e9800998ecf8427e\",\"\","
                         "\"match\""),
            std::string::npos);
        EXPECT_NE(written.find("\n1000003,\"f\",\"MD5\",\"00000000000000000000000000000000\","
                               "\"d41d8cd98f00b204e9800998ecf8427e\",\"mismatch\""),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace orlinde
