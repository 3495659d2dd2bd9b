// A list must never make a file outside its root be read, even while folders and links inside
// the root are swapped under the verification. The file outside (the canary) holds exactly
// the content the list expects, so reading it would also show as a match; and it is watched
// with inotify, so even an open that led nowhere would be seen.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "HashPipeline.h"
#include "TemporaryDirectory.h"
#include "checksumlist/ListVerification.h"

namespace orlinde::ChecksumListService {
namespace {

namespace fs = std::filesystem;

const std::string canaryContent = "outside the root";

std::string sha256Of(const std::string& content) {
    HashPipeline pipeline({HashAlgorithm::sha256});
    pipeline.update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    return pipeline.finalize().at(HashAlgorithm::sha256);
}

ChecksumListEntry expectingCanary(std::int64_t line, const char* path) {
    return {line, std::string(path), HashAlgorithm::sha256, sha256Of(canaryContent)};
}

// Counts every open of one file, by whatever path it was reached.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& file) : descriptor_(::inotify_init1(IN_NONBLOCK)) {
        if (descriptor_ < 0 || ::inotify_add_watch(descriptor_, file.c_str(), IN_OPEN) < 0) {
            throw std::runtime_error("inotify unavailable");
        }
    }
    ~OpenWatch() { ::close(descriptor_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    int opens() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                opens_ += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens_;
    }

private:
    int descriptor_;
    int opens_ = 0;
};

// Every case runs one group after another and with several groups at once.
struct PathEscape : ::testing::TestWithParam<std::size_t> {
    void SetUp() override {
        fs::create_directories(root / "sub");
        fs::create_directories(root / "a" / "b");
        fs::create_directory(outside);
        test::writeFile(outside / "data.txt", canaryContent);
        for (const fs::path& inside :
             {root / "sub" / "data.txt", root / "data.txt", root / "a" / "b" / "data.txt"}) {
            test::writeFile(inside, "inside the root");
        }
        fs::create_directory_symlink(outside, root / "folder-link");
        fs::create_symlink(outside / "data.txt", root / "file-link");
    }

    static void exchange(const fs::path& first, const fs::path& second) {
        if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
            throw std::runtime_error("renameat2: " + first.native());
        }
    }

    test::TemporaryDirectory folder;
    fs::path root = folder / "root";
    fs::path outside = folder / "outside";
};

// The former race, at its exact moments: after the file's identity was captured the folder
// (or the file) is swapped for a link to the outside, and swapped back before validation.
TEST_P(PathEscape, ALinkSwappedInBetweenCaptureAndOpenIsNeverFollowed) {
    struct Case {
        const char* listed;
        std::function<void(PathEscape&)> swap;  // and the same again swaps back
    };
    const auto exchanged = [](const char* inside, const char* link) {
        return [=](PathEscape& fixture) { exchange(fixture.root / inside, fixture.root / link); };
    };
    const Case cases[] = {
        {"sub/data.txt", exchanged("sub", "folder-link")},
        {"data.txt", exchanged("data.txt", "file-link")},
        {"a/b/data.txt",
         [](PathEscape& fixture) {
             exchange(fixture.root / "a" / "b", fixture.root / "folder-link");
         }},
        {"sub/data.txt",
         [](PathEscape& fixture) {
             // Not atomic: the folder goes away, a link takes its name, and back.
             const fs::path sub = fixture.root / "sub";
             const fs::path away = fixture.root / "sub.away";
             if (fs::is_symlink(sub)) {
                 fs::remove(sub);
                 fs::rename(away, sub);
             } else {
                 fs::rename(sub, away);
                 fs::create_directory_symlink(fixture.outside, sub);
             }
         }},
    };
    OpenWatch canary(outside / "data.txt");
    for (const Case& testCase : cases) {
        bool swapped = false;
        const auto swapBack = [&] {
            if (swapped) {
                testCase.swap(*this);
                swapped = false;
            }
        };
        ListVerificationObserver observer;
        observer.fileResolved = [&](const fs::path&) {
            testCase.swap(*this);
            swapped = true;
        };
        observer.chunkRead = [&](std::int64_t) { swapBack(); };
        std::vector<ListEntryState> states;
        observer.groupFinished = [&](const ListGroupResult& result) {
            swapBack();
            for (const auto& verdict : result.verdicts) {
                states.push_back(verdict.state);
            }
        };
        verifyEntries({expectingCanary(1, testCase.listed)}, root, observer, {}, {GetParam()});
        ASSERT_EQ(states.size(), 1u) << testCase.listed;
        EXPECT_EQ(states[0], ListEntryState::failed(std::string(ListedPathError::message(
                                 ListedPathError::Code::pathChangedDuringVerification))))
            << testCase.listed;
        EXPECT_FALSE(swapped);
        EXPECT_EQ(canary.opens(), 0) << testCase.listed;
    }
}

// How long the swapping goes on; a longer run is asked for with ORLINDE_ESCAPE_STRESS_SECONDS.
std::chrono::milliseconds stressDuration() {
    if (const char* seconds = std::getenv("ORLINDE_ESCAPE_STRESS_SECONDS")) {
        return std::chrono::milliseconds(static_cast<long>(std::atof(seconds) * 1000));
    }
    return std::chrono::milliseconds(1500);
}

// Another process swaps folders and links inside the root as fast as it can while the same
// list is verified again and again: no verification may read, or even open, the canary.
TEST_P(PathEscape, SwappingUnderRepeatedVerificationNeverOpensTheCanary) {
    OpenWatch canary(outside / "data.txt");
    const std::vector<ChecksumListEntry> entries = {
        expectingCanary(1, "sub/data.txt"),
        expectingCanary(2, "data.txt"),
        expectingCanary(3, "a/b/data.txt"),
        expectingCanary(4, "sub/../sub/./data.txt"),
    };
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const auto duration = stressDuration();
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        // Only system calls here: the child of a test process must not run test machinery.
        ::close(report[0]);
        const std::string sub = (root / "sub").native();
        const std::string b = (root / "a" / "b").native();
        const std::string folderLink = (root / "folder-link").native();
        const std::string file = (root / "data.txt").native();
        const std::string fileLink = (root / "file-link").native();
        const std::string away = (root / "b.away").native();
        const std::string outsideText = outside.native();
        long swaps = 0;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            for (int round = 0; round < 64; ++round) {
                swaps += ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, folderLink.c_str(),
                                     RENAME_EXCHANGE) == 0;
                swaps += ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fileLink.c_str(),
                                     RENAME_EXCHANGE) == 0;
                // A folder renamed away and a link made in its place, then undone.
                if (::rename(b.c_str(), away.c_str()) == 0) {
                    swaps += ::symlink(outsideText.c_str(), b.c_str()) == 0;
                    ::unlink(b.c_str());
                    swaps += ::rename(away.c_str(), b.c_str()) == 0;
                }
            }
        }
        const ssize_t ignored = ::write(report[1], &swaps, sizeof swaps);
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(report[1]);

    long verifications = 0;
    long judged = 0;
    long matches = 0;
    const auto end = std::chrono::steady_clock::now() + duration;
    ListVerificationObserver observer;
    observer.groupFinished = [&](const ListGroupResult& result) {
        judged += static_cast<long>(result.verdicts.size());
        matches += result.matched;
    };
    while (std::chrono::steady_clock::now() < end) {
        verifyEntries(entries, root, observer, {}, {GetParam()});
        ++verifications;
    }
    long swaps = 0;
    ASSERT_EQ(::read(report[0], &swaps, sizeof swaps), static_cast<ssize_t>(sizeof swaps));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::printf(
        "escape stress: %ld verifications (%ld entries judged), %ld swaps, %d canary "
        "opens, %ld matches\n",
        verifications, judged, swaps, canary.opens(), matches);
    EXPECT_GT(verifications, 0);
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(matches, 0);
    EXPECT_EQ(canary.opens(), 0);
}

std::string jobsName(const ::testing::TestParamInfo<std::size_t>& param) {
    return "Jobs" + std::to_string(param.param);
}

INSTANTIATE_TEST_SUITE_P(OneOrFourAtOnce, PathEscape, ::testing::Values(1, 4), jobsName);

}  // namespace
}  // namespace orlinde::ChecksumListService
