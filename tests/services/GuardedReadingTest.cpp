/*
 * Checks the opening, validating and chunked reading of files that GuardedReading provides. The
 * file tests work in temporary folders and tell three outcomes apart: a HashServiceError code, a
 * SystemError with its errno, and a refusal returned as a value by openRegularFile. The two
 * readExactChunk tests use a pipe, where the test decides how many bytes are available and when
 * the end comes.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashServiceError.h"
#include "TemporaryDirectory.h"
#include "io/GuardedReading.h"
#include "io/SystemError.h"

namespace orlinde {
namespace {

using Code = HashServiceError::Code;

// Returns the code of the HashServiceError that the operation throws. Other exceptions pass
// through and fail the test in GoogleTest. If nothing is thrown, the failure is recorded and a
// code is returned that none of these tests expects, so the caller's comparison fails as well.
template <typename Operation>
Code hashServiceErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const HashServiceError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no HashServiceError";
    return Code::noAlgorithms;
}

TEST(GuardedReading, SymbolicLinkOpensItsTarget) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "target", std::string("twelve bytes"));
    std::filesystem::create_symlink("target", folder / "link");
    const OpenedFile opened = openRegularFileForReading(folder / "link");
    // The snapshot describes the target and not the link, so it equals one taken from the target's
    // own path.
    EXPECT_EQ(opened.snapshot, fileSnapshot(folder / "target"));
    EXPECT_EQ(opened.snapshot.fileSize, 12);
    EXPECT_TRUE(opened.snapshot.isRegularFile);
}

TEST(GuardedReading, NonRegularFilesAreRefusedWithoutBlocking) {
    test::TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);  // no writer: an open would block
    for (const char* name : {"folder", "fifo"}) {
        EXPECT_EQ(hashServiceErrorOf([&] { openRegularFileForReading(folder / name); }),
                  Code::notRegularFile)
            << name;
    }
    // A character device is refused like the folder and the FIFO, so the rule is "regular files
    // only" and not a list of refused kinds.
    EXPECT_EQ(hashServiceErrorOf([] { openRegularFileForReading("/dev/null"); }),
              Code::notRegularFile);
}

TEST(GuardedReading, SystemErrorsCarryErrnoAndItsText) {
    test::TemporaryDirectory folder;
    try {
        openRegularFileForReading(folder / "missing");
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
    // Zero means "no error" as an errno, so an error built from it reports EINVAL instead.
    EXPECT_EQ(SystemError(0).errorNumber(), EINVAL);
    if (geteuid() != 0) {  // permissions do not bind root
        test::writeFile(folder / "secret", std::string("x"));
        chmod((folder / "secret").c_str(), 0);
        try {
            openRegularFileForReading(folder / "secret");
            FAIL() << "no error";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.errorNumber(), EACCES);
        }
    }
}

TEST(GuardedReading, AFileBeyondTheSizeLimitIsRefusedBeforeItIsOpened) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", std::string("ten bytes!"));
    // The limit is inclusive: the file has ten bytes, so 10 lets it through and 9 refuses it.
    EXPECT_FALSE(openRegularFile(folder / "file", 10).refusal);
    EXPECT_TRUE(openRegularFile(folder / "file", 10).file.handle.isOpen());
    EXPECT_EQ(openRegularFile(folder / "file", 9).refusal, OpenRefusal::tooLarge);
    // Not even tried: an open would be refused by the permissions.
    chmod((folder / "file").c_str(), 0);
    EXPECT_EQ(openRegularFile(folder / "file", 9).refusal, OpenRefusal::tooLarge);
    // A folder is answered by its kind, even under a limit that the file above exceeds.
    EXPECT_EQ(openRegularFile(folder.path(), 9).refusal, OpenRefusal::notRegularFile);
}

// Retargeting a symbolic link leaves the opened file itself untouched: only the path check
// can see that the path now names another file.
TEST(GuardedReading, ValidationNoticesAPathThatWentAwayOrNowNamesAnotherFile) {
    test::TemporaryDirectory folder;
    test::writeFile(folder / "file", std::string("content"));
    // Same length and same bytes as "file", so neither size nor content could tell the two apart.
    test::writeFile(folder / "other", std::string("content"));
    std::filesystem::create_symlink("file", folder / "link");
    {
        const OpenedFile opened = openRegularFileForReading(folder / "link");
        EXPECT_NO_THROW(validateUnchanged(opened.handle, folder / "link", opened.snapshot));
        std::filesystem::create_symlink("other", folder / "new link");
        // Renaming over the old link replaces it in one step, so the path exists throughout and
        // simply leads to the other file afterwards.
        std::filesystem::rename(folder / "new link", folder / "link");
        EXPECT_EQ(hashServiceErrorOf(
                      [&] { validateUnchanged(opened.handle, folder / "link", opened.snapshot); }),
                  Code::fileChangedDuringRead);
    }
    const OpenedFile opened = openRegularFileForReading(folder / "file");
    std::filesystem::remove(folder / "file");
    // A path that is gone counts as a change during the read, not as a SystemError with ENOENT.
    // This check takes only the path and the snapshot, without the open handle.
    EXPECT_EQ(hashServiceErrorOf([&] { checkPathIdentity(folder / "file", opened.snapshot); }),
              Code::fileChangedDuringRead);
}

TEST(GuardedReading, ReadExactChunkGathersShortReadsUntilTheCountOrTheEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FileHandle reader(ends[0]);
    // Sends 3 + 4 + 3 = 10 bytes with pauses, so that the reader tends to get them in separate
    // short reads. The first call needs "abc", "defg" and the "h" of the last piece to reach 8;
    // the second gets "ij" and then the end. Closing the descriptor is what makes that end
    // visible; without it the second call would wait on.
    std::thread writer([out = ends[1]] {
        for (const char* piece : {"abc", "defg", "hij"}) {
            EXPECT_GT(write(out, piece, std::char_traits<char>::length(piece)), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(out);
    });
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(readExactChunk(reader, std::span(buffer, 8), {}), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "abcdefgh");
    EXPECT_EQ(readExactChunk(reader, std::span(buffer, 8), {}), 2u);  // the end came first
    EXPECT_EQ(readExactChunk(reader, std::span(buffer, 8), {}), 0u);
    EXPECT_EQ(readExactChunk(reader, std::span(buffer, 0), {}), 0u);
    writer.join();
}

TEST(GuardedReading, ReadExactChunkStopsBetweenPartialReads) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FileHandle reader(ends[0]);
    FileHandle writer(ends[1]);
    ASSERT_EQ(write(writer.descriptor(), "abc", 3), 3);
    std::stop_source stop;
    stop.request_stop();
    std::uint8_t buffer[8];
    // Only 3 of the 8 bytes ever arrive and the write end stays open, so the call can neither fill
    // the count nor meet the end. Noticing the stop is its only way out.
    EXPECT_THROW(readExactChunk(reader, std::span(buffer, 8), stop.get_token()), CancellationError);
}

}  // namespace
}  // namespace orlinde
