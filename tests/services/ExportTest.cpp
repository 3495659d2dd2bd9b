#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "TemporaryDirectory.h"
#include "export/ManifestService.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using HashService::FileHashResult;
using ManifestService::Format;

const std::string sha256Digest(64, '2');
const std::string blake3Digest(64, 'b');
const std::string md5Digest(32, '5');

FileHashResult result(std::string path, std::int64_t size, std::optional<double> modifiedAt,
                      DigestMap hashes) {
    FileHashResult r;
    r.id = QUuid::createUuid();
    r.url = std::move(path);
    r.fileSize = size;
    r.modifiedAt = modifiedAt;
    r.hashes = std::move(hashes);
    return r;
}

// A path with a double quote, a comma, spaces and a non-ASCII letter, with two digests and a
// time; and one with a single digest and no time.
std::vector<FileHashResult> sampleResults() {
    return {
        result("/data/a \"quoted\", file \xc3\xa9.txt", 1234, 1'700'000'000.75,
               {{HashAlgorithm::sha256, sha256Digest}, {HashAlgorithm::blake3, blake3Digest}}),
        result("/data/plain.bin", 0, std::nullopt, {{HashAlgorithm::md5, md5Digest}}),
    };
}

std::string exported(const std::vector<FileHashResult>& results, Format format) {
    test::TemporaryDirectory folder;
    ManifestService::write(results, format, folder / "list");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"list"});  // nothing else left behind
    return test::readFile(folder / "list");
}

TEST(Export, PlainText) {
    EXPECT_EQ(exported(sampleResults(), Format::plainText),
              "SHA-256  " + sha256Digest +
                  "  /data/a \"quoted\", file \xc3\xa9.txt\n"
                  "BLAKE3  " +
                  blake3Digest +
                  "  /data/a \"quoted\", file \xc3\xa9.txt\n"
                  "MD5  " +
                  md5Digest + "  /data/plain.bin");
}

TEST(Export, CSV) {
    EXPECT_EQ(exported(sampleResults(), Format::csv),
              "file,algorithm,hash,size_bytes\n"
              "\"/data/a \"\"quoted\"\", file \xc3\xa9.txt\",\"SHA-256\"," +
                  sha256Digest +
                  ",1234\n"
                  "\"/data/a \"\"quoted\"\", file \xc3\xa9.txt\",\"BLAKE3\"," +
                  blake3Digest +
                  ",1234\n"
                  "\"/data/plain.bin\",\"MD5\"," +
                  md5Digest + ",0");
}

TEST(Export, JSON) {
    EXPECT_EQ(exported(sampleResults(), Format::json),
              "[\n"
              "  {\n"
              "    \"file\" : \"/data/a \\\"quoted\\\", file \xc3\xa9.txt\",\n"
              "    \"hashes\" : {\n"
              "      \"BLAKE3\" : \"" +
                  blake3Digest +
                  "\",\n"
                  "      \"SHA-256\" : \"" +
                  sha256Digest +
                  "\"\n"
                  "    },\n"
                  "    \"modifiedAt\" : \"2023-11-14T22:13:20Z\",\n"
                  "    \"sizeBytes\" : 1234\n"
                  "  },\n"
                  "  {\n"
                  "    \"file\" : \"/data/plain.bin\",\n"
                  "    \"hashes\" : {\n"
                  "      \"MD5\" : \"" +
                  md5Digest +
                  "\"\n"
                  "    },\n"
                  "    \"sizeBytes\" : 0\n"
                  "  }\n"
                  "]");
}

TEST(Export, EmptyLists) {
    EXPECT_EQ(exported({}, Format::plainText), "");
    EXPECT_EQ(exported({}, Format::csv), "file,algorithm,hash,size_bytes");
    EXPECT_EQ(exported({}, Format::json), "[\n\n]");
}

TEST(Export, EscapesAndBytesThatAreNotUTF8) {
    const std::vector<FileHashResult> odd = {result(
        "/odd/new\nline\x01\\back\xff.bin", 1, std::nullopt, {{HashAlgorithm::crc32, "0000abcd"}})};
    EXPECT_EQ(exported(odd, Format::plainText),
              "CRC-32  0000abcd  /odd/new\nline\x01\\back\xef\xbf\xbd.bin");
    const std::string json = exported(odd, Format::json);
    EXPECT_NE(json.find("\"file\" : \"/odd/new\\nline\\u0001\\\\back\xef\xbf\xbd.bin\""),
              std::string::npos)
        << json;
}

TEST(Export, FormatsInPickerOrder) {
    std::vector<std::string> labels;
    std::vector<std::string> extensions;
    for (Format format : ManifestService::allFormats) {
        labels.emplace_back(ManifestService::rawValue(format));
        extensions.emplace_back(ManifestService::fileExtension(format));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Text", "CSV", "JSON"}));
    EXPECT_EQ(extensions, (std::vector<std::string>{"txt", "csv", "json"}));
}

// Enough results to need several buffer flushes.
std::vector<FileHashResult> manyResults() {
    std::vector<FileHashResult> results;
    for (int i = 0; i < 5000; ++i) {
        results.push_back(
            result("/data/file-" + std::to_string(i), i, 1.0e9,
                   {{HashAlgorithm::sha256, sha256Digest}, {HashAlgorithm::blake3, blake3Digest}}));
    }
    return results;
}

struct ExistingDestination : ::testing::Test {
    test::TemporaryDirectory folder;
    std::filesystem::path destination = folder / "checksums.txt";
    void SetUp() override { test::writeFile(destination, std::string("old content")); }
    void expectUntouched() {
        EXPECT_EQ(test::readFile(destination), "old content");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"checksums.txt"});
    }
};

TEST_F(ExistingDestination, IsReplacedInOneStep) {
    struct stat before {};
    ::stat(destination.c_str(), &before);
    ManifestService::write(sampleResults(), Format::csv, destination);
    struct stat after {};
    ::stat(destination.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed into place, not rewritten
    EXPECT_EQ(test::readFile(destination).rfind("file,algorithm,hash,size_bytes\n", 0), 0u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"checksums.txt"});
}

TEST_F(ExistingDestination, StaysUntouchedWhenTheDiskFillsMidway) {
    // A file-size limit makes a write fail with EFBIG after 64 KiB, as a full disk would.
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    limited.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    try {
        ManifestService::write(manyResults(), Format::json, destination);
        ADD_FAILURE() << "the failed write was reported as a success";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), EFBIG);
    }
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);
    expectUntouched();
}

TEST_F(ExistingDestination, StaysUntouchedWhenCancelledMidway) {
    std::stop_source stop;
    std::size_t written = 0;
    EXPECT_THROW(
        ManifestService::write(manyResults(), Format::plainText, destination, stop.get_token(),
                               [&](std::size_t count) {
                                   written = count;
                                   if (count == 2500) {
                                       stop.request_stop();
                                   }
                               }),
        CancellationError);
    EXPECT_EQ(written, 2500u);
    expectUntouched();
}

TEST(Export, MissingFolderIsASystemError) {
    test::TemporaryDirectory folder;
    try {
        ManifestService::write(sampleResults(), Format::plainText,
                               folder / "no such folder" / "list");
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace orlinde
