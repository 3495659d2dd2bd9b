#include <array>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileChangeFixture.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/ListVerification.h"
#include "hashing/HashService.h"

// Every way another program may change a file, at the first, a middle and the last chunk of
// every operation that reads one: each must end in the operation's "changed" error, never in a
// result about bytes that are no longer the file's.
namespace orlinde {
namespace {

// A list is verified one file after another, and with several files at once.
enum class Operation {
    hashing,
    hashingWithOneEngine,
    comparison,
    listLoading,
    listVerification,
    listVerificationAtOnce
};
enum class Position { firstChunk, middleChunk, lastChunk };

constexpr std::array operations = {Operation::hashing,          Operation::hashingWithOneEngine,
                                   Operation::comparison,       Operation::listLoading,
                                   Operation::listVerification, Operation::listVerificationAtOnce};
constexpr std::array positions = {Position::firstChunk, Position::middleChunk, Position::lastChunk};

const char* nameOf(Operation operation) {
    switch (operation) {
        case Operation::hashing:
            return "Hashing";
        case Operation::hashingWithOneEngine:
            return "HashingWithOneEngine";
        case Operation::comparison:
            return "Comparison";
        case Operation::listLoading:
            return "ListLoading";
        case Operation::listVerification:
            return "ListVerification";
        case Operation::listVerificationAtOnce:
            return "ListVerificationAtOnce";
    }
    return "?";
}

const char* nameOf(Position position) {
    switch (position) {
        case Position::firstChunk:
            return "FirstChunk";
        case Position::middleChunk:
            return "MiddleChunk";
        case Position::lastChunk:
            return "LastChunk";
    }
    return "?";
}

// Three chunks of a file read for hashing: two full ones and a short last one. The file is
// sparse, so it costs neither disk nor time to write.
constexpr std::int64_t chunk = static_cast<std::int64_t>(HashService::fileChunkSize);
constexpr std::int64_t hashedFileSize = 2 * chunk + 4096;
constexpr std::array<std::int64_t, 3> hashedChunkEnds = {chunk, 2 * chunk, hashedFileSize};

// A list is read as its detection prefix, then in smaller chunks: the prefix, one full chunk
// and a short last one.
constexpr std::int64_t listChunk = static_cast<std::int64_t>(ChecksumListService::chunkSize);
constexpr std::int64_t prefix = ChecksumListService::detectionPrefixSize;
constexpr std::int64_t listSize = prefix + listChunk + 4096;
constexpr std::array<std::int64_t, 3> listChunkEnds = {prefix, prefix + listChunk, listSize};

void writeSparseFile(const std::filesystem::path& path, std::int64_t size) {
    test::writeFile(path, std::string());
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

// Comment lines up to `size` bytes, then one SFV entry, without a final line end.
std::string listText(std::int64_t size) {
    const std::string entryLine = "file cbf43926";
    const auto total = static_cast<std::size_t>(size);
    std::string text;
    while (total - text.size() > 2000) {
        text += "#" + std::string(998, 'x') + "\n";
    }
    text += "#" + std::string(total - text.size() - entryLine.size() - 2, 'x') + "\n";
    return text + entryLine;
}

std::string digestOfZeros(HashAlgorithm algorithm, std::int64_t size) {
    HashPipeline pipeline({algorithm});
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size));
    pipeline.update(zeros);
    return pipeline.finalize().at(algorithm);
}

std::string md5OfZeros(std::int64_t size) {
    return digestOfZeros(HashAlgorithm::md5, size);
}

const std::string hashingChanged =
    HashServiceError::message(HashServiceError::Code::fileChangedDuringRead);
const std::string listChanged =
    ChecksumListReadError::message(ChecksumListReadError::Code::fileChangedDuringRead);

// One operation on its fixture: `run` reads with `afterChunk` called after each chunk, and
// tells how the operation ended ("success", or the error's message).
struct Subject {
    std::filesystem::path changed;  // the file that the change is made to
    std::array<std::int64_t, 3> chunkEnds;
    std::function<std::string(const std::function<void(std::int64_t)>& afterChunk)> run;
    std::string changeDetected;  // how the operation reports a change
};

template <typename Operation>
std::string outcomeOf(Operation&& operation) {
    try {
        operation();
        return "success";
    } catch (const HashServiceError& error) {  // a file's or a list's (ChecksumListReadError)
        return error.what();
    } catch (const std::exception& error) {
        return std::string("unexpected: ") + error.what();
    }
}

Subject subjectFor(Operation operation, const test::TemporaryDirectory& folder) {
    switch (operation) {
        case Operation::hashing: {
            const std::filesystem::path file = folder / "file";
            writeSparseFile(file, hashedFileSize);
            return {
                file, hashedChunkEnds,
                [file](const auto& afterChunk) {
                    return outcomeOf([&] {
                        // Two algorithms, so that each engine reads the file on a thread of
                        // its own; the list verification below reads it with one.
                        const auto result = HashService::hashFile(
                            file, {HashAlgorithm::md5, HashAlgorithm::crc32}, {}, {}, afterChunk);
                        EXPECT_EQ(result.hashes.at(HashAlgorithm::md5), md5OfZeros(hashedFileSize));
                    });
                },
                hashingChanged};
        }
        case Operation::hashingWithOneEngine: {
            const std::filesystem::path file = folder / "file";
            writeSparseFile(file, hashedFileSize);
            return {file, hashedChunkEnds,
                    [file](const auto& afterChunk) {
                        return outcomeOf([&] {
                            // CRC-32 alone: cached pieces are digested part by part as read.
                            const auto result = HashService::hashFile(file, {HashAlgorithm::crc32},
                                                                      {}, {}, afterChunk);
                            EXPECT_EQ(result.hashes.at(HashAlgorithm::crc32),
                                      digestOfZeros(HashAlgorithm::crc32, hashedFileSize));
                        });
                    },
                    hashingChanged};
        }
        case Operation::comparison: {
            writeSparseFile(folder / "first", hashedFileSize);
            writeSparseFile(folder / "second", hashedFileSize);
            return {folder / "second", hashedChunkEnds,
                    [first = folder / "first", second = folder / "second"](const auto& afterChunk) {
                        return outcomeOf([&] {
                            try {
                                EXPECT_EQ(
                                    HashService::compareFiles(first, second, {}, {}, afterChunk),
                                    HashService::FileComparisonResult(
                                        HashService::comparison::Identical{hashedFileSize}));
                            } catch (const HashService::FileComparisonError& error) {
                                // The changed file is the one named.
                                EXPECT_EQ(error.side(), HashService::comparison::Side::second);
                                std::rethrow_exception(error.cause());
                            }
                        });
                    },
                    hashingChanged};
        }
        case Operation::listLoading: {
            const std::filesystem::path list = folder / "list.sfv";
            test::writeFile(list, listText(listSize));
            return {list, listChunkEnds,
                    [list](const auto& afterChunk) {
                        return outcomeOf([&] {
                            EXPECT_EQ(
                                ChecksumListService::load(list, {}, afterChunk).entries.size(), 1u);
                        });
                    },
                    listChanged};
        }
        case Operation::listVerification:
        case Operation::listVerificationAtOnce: {
            const std::size_t jobs = operation == Operation::listVerification ? 1 : 4;
            const std::filesystem::path root = folder / "root";
            std::filesystem::create_directory(root);
            writeSparseFile(root / "file", hashedFileSize);
            const ChecksumListEntry entry{1, "file", HashAlgorithm::md5,
                                          md5OfZeros(hashedFileSize)};
            // A file that fails is reported in its group's verdicts, not thrown.
            return {root / "file", hashedChunkEnds,
                    [root, entry, jobs](const auto& afterChunk) {
                        std::vector<ChecksumListService::ListGroupResult> groups;
                        ChecksumListService::ListVerificationObserver observer;
                        observer.chunkRead = afterChunk;
                        observer.groupFinished =
                            [&](const ChecksumListService::ListGroupResult& group) {
                                groups.push_back(group);
                            };
                        const std::string ended = outcomeOf([&] {
                            ChecksumListService::verifyEntries({entry}, root, observer, {}, {jobs});
                        });
                        if (ended != "success" || groups.size() != 1 ||
                            groups[0].verdicts.size() != 1) {
                            return "unexpected: " + ended;
                        }
                        const ListEntryState& state = groups[0].verdicts[0].state;
                        if (state.kind == ListEntryState::Kind::failed) {
                            return state.text;
                        }
                        return std::string(state.kind == ListEntryState::Kind::match ? "success"
                                                                                     : "mismatch");
                    },
                    hashingChanged};
        }
    }
    return {};
}

TEST(ChangeDuringRead, WithoutAChangeEveryOperationSucceeds) {
    for (Operation operation : operations) {
        SCOPED_TRACE(nameOf(operation));
        test::TemporaryDirectory folder;
        const Subject subject = subjectFor(operation, folder);
        std::vector<std::int64_t> seen;
        EXPECT_EQ(subject.run([&](std::int64_t read) { seen.push_back(read); }), "success");
        EXPECT_EQ(seen,
                  std::vector<std::int64_t>(subject.chunkEnds.begin(), subject.chunkEnds.end()));
    }
}

struct ChangeCase {
    Operation operation;
    std::size_t change;  // index into fileChanges()
    Position position;
};

std::string nameOf(const ChangeCase& changeCase) {
    std::string change;
    bool upper = true;
    const std::string words = test::fileChanges()[changeCase.change].name;
    for (char c : words) {
        if (c == ' ' || c == '-') {
            upper = true;
        } else {
            change += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return std::string(nameOf(changeCase.operation)) + "_" + change + "_" +
           nameOf(changeCase.position);
}

void PrintTo(const ChangeCase& changeCase, std::ostream* out) {
    *out << nameOf(changeCase);
}

std::string caseName(const ::testing::TestParamInfo<ChangeCase>& info) {
    return nameOf(info.param);
}

std::vector<ChangeCase> changeCases() {
    std::vector<ChangeCase> cases;
    for (Operation operation : operations) {
        for (std::size_t change = 0; change < test::fileChanges().size(); ++change) {
            for (Position position : positions) {
                cases.push_back({operation, change, position});
            }
        }
    }
    return cases;
}

class ChangeDuringRead : public ::testing::TestWithParam<ChangeCase> {};

// The unlink and FIFO cases after the last chunk are the ones no read can notice: the data
// were all read from the open descriptor. The path's final check catches them.
TEST_P(ChangeDuringRead, IsDetected) {
    const ChangeCase& param = GetParam();
    const test::FileChange change = test::fileChanges()[param.change];
    test::TemporaryDirectory folder;
    const Subject subject = subjectFor(param.operation, folder);
    test::letTimeStampsMoveOn(subject.changed);

    const std::int64_t at = subject.chunkEnds[static_cast<std::size_t>(param.position)];
    bool applied = false;
    const std::string outcome = subject.run([&](std::int64_t read) {
        if (read == at && !applied) {
            applied = true;
            change.apply(subject.changed);
        }
    });
    EXPECT_TRUE(applied) << "the read never reached that chunk";
    EXPECT_EQ(outcome, subject.changeDetected);
}

INSTANTIATE_TEST_SUITE_P(EveryOperationChangeAndChunk, ChangeDuringRead,
                         ::testing::ValuesIn(changeCases()), caseName);

}  // namespace
}  // namespace orlinde
