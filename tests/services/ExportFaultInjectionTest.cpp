/*
 * Runs real list exports into temporary folders while one system call is replaced, and checks what
 * is left on disk. Some tests make a call fail with a chosen errno or misbehave, some export to a
 * FIFO whose reader collects the bytes, and some kill a forked child at a step or after a random
 * delay. The replaced calls cannot capture anything, so they take their orders from the globals
 * injection and stopPoint, which must be set before the export starts. The reference list is
 * written with the real calls before a fault is installed, and results are compared with it byte
 * for byte.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "TemporaryDirectory.h"
#include "export/BufferedFileWriter.h"
#include "export/ExportSystemCalls.h"
#include "export/ListExport.h"
#include "io/SystemError.h"

// Every step of an export is made to fail, or the exporting process is killed at it: the
// destination must keep its old state or hold the complete new list, never part of one.
namespace orlinde {
namespace {

using HashService::FileHashResult;
using ListExport::Format;

// The points at which an export can fail or be stopped. destinationIsReplacedBefore relies on
// synchroniseFolder being the one step past the rename. A new step also needs an entry in
// allSteps, nameOf, callsFailingAt and callsStoppingAt; without the first, no case is made for it.
enum class Step {
    openDestination,
    openFolder,
    makeFolder,
    createFile,
    setMode,
    write,
    synchroniseFile,
    close,
    rename,
    synchroniseFolder,
};

constexpr Step allSteps[] = {Step::openDestination,  Step::openFolder, Step::makeFolder,
                             Step::createFile,       Step::setMode,    Step::write,
                             Step::synchroniseFile,  Step::close,      Step::rename,
                             Step::synchroniseFolder};

// Only a file that already exists passes its permission bits on.
bool reachedFor(Step step, bool destinationExists) {
    // A new destination has no mode to carry over, so a fault in setMode would never fire and a
    // child would never stop there. Both case tables leave that pair out.
    return step != Step::setMode || destinationExists;
}

// The words become part of test names, where googletest accepts only letters, digits and
// underscores. The switch has no default, so a compiler can warn about a missing step.
const char* nameOf(Step step) {
    switch (step) {
        case Step::openDestination:
            return "OpenDestination";
        case Step::openFolder:
            return "OpenFolder";
        case Step::makeFolder:
            return "MakeFolder";
        case Step::createFile:
            return "CreateFile";
        case Step::setMode:
            return "SetMode";
        case Step::write:
            return "Write";
        case Step::synchroniseFile:
            return "SynchroniseFile";
        case Step::close:
            return "Close";
        case Step::rename:
            return "Rename";
        case Step::synchroniseFolder:
            return "SynchroniseFolder";
    }
    return "?";
}

// Only the rename touches the destination; the step after it finds the new list in place.
bool destinationIsReplacedBefore(Step step) {
    // False for rename itself, because a rename that fails or has not run leaves the old state.
    // The kill test adds the other case, a stop after the rename.
    return step == Step::synchroniseFolder;
}

// Large enough for three buffer flushes, so that a write can fail with part of the list
// already in the temporary file.
std::vector<FileHashResult> largeResults(int count) {
    std::vector<FileHashResult> results;
    // The index makes every path different, so a lost or repeated block shows in the comparison.
    // In plain text a four-digit index gives lines of 102 and 101 bytes, and 4000 results come to
    // 809,780 bytes.
    for (int i = 0; i < count; ++i) {
        FileHashResult r;
        r.path = "/data/folder/file-" + std::to_string(i) + ".bin";
        r.fileSize = i;
        r.modifiedAt = 1.7e9;
        r.hashes = {{HashAlgorithm::sha256, std::string(64, 'a')},
                    {HashAlgorithm::blake3, std::string(64, 'b')}};
        results.push_back(std::move(r));
    }
    return results;
}

const std::string oldContent = "old content\n";

// The list as a fault-free export writes it.
std::string completeList(const std::vector<FileHashResult>& results) {
    // Must run with the real calls in place, so the tests call it before they install a fault. Its
    // own folder keeps the reference out of the leftovers being checked.
    test::TemporaryDirectory folder;
    ListExport::write(results, Format::plainText, folder / "reference");
    return test::readFile(folder / "reference");
}

// What the exporting folder holds besides the destination.
std::vector<std::string> leftovers(const test::TemporaryDirectory& folder) {
    std::vector<std::string> names = folder.entries();
    std::erase(names, std::string("checksums.txt"));
    return names;
}

// --- Injected failures --------------------------------------------------------------------

// The fault of the running test; the replaced calls are plain functions and read it here.
struct Injection {
    Step step = Step::makeFolder;
    int error = 0;
    int writes = 0;
    bool fired = false;
};
Injection injection;

// Common end of the failing calls. It sets errno as its last act before returning -1, the way a
// failing system call reports itself, and fired lets the test see that the step was reached.
int fail() {
    injection.fired = true;
    errno = injection.error;
    return -1;
}

// A disk that fills up: the first block goes in whole, the second only in part, and the
// write after that fails.
ssize_t failingWrite(int descriptor, const void* bytes, std::size_t count) {
    // With blocks of 1000 bytes the second call takes 500, the writer comes back for the other
    // 500, and that third call fails with 1500 bytes already in the temporary file.
    ++injection.writes;
    if (injection.writes == 1) {
        return ::write(descriptor, bytes, count);
    }
    if (injection.writes == 2) {
        return ::write(descriptor, bytes, count / 2);
    }
    return fail();
}

// Linux releases the descriptor even when close reports an error.
int failingClose(int descriptor) {
    ::close(descriptor);
    // Comes after the real close, whose own errno could otherwise replace the injected one.
    return fail();
}

// Starts from the real calls and swaps a single one, so the export does real work on disk up to
// the fault. The lambdas capture nothing and so convert to plain function pointers; the errno
// reaches them through injection.
ExportSystemCalls callsFailingAt(Step step) {
    ExportSystemCalls calls = ExportSystemCalls::real();
    const auto failDescriptor = [](int) { return fail(); };
    const auto failPath = [](const char*) { return fail(); };
    const auto failInFolder = [](int, const char*) { return fail(); };
    switch (step) {
        case Step::openDestination:
            calls.openDestination = failPath;
            break;
        case Step::openFolder:
            calls.openFolder = failPath;
            break;
        case Step::makeFolder:
            calls.makeFolder = failInFolder;
            break;
        case Step::createFile:
            calls.createFile = failInFolder;
            break;
        case Step::setMode:
            calls.setMode = [](int, mode_t) { return fail(); };
            break;
        case Step::write:
            calls.write = failingWrite;
            break;
        case Step::synchroniseFile:
            calls.synchroniseFile = failDescriptor;
            break;
        case Step::close:
            calls.close = failingClose;
            break;
        case Step::rename:
            calls.rename = [](int, const char*, int, const char*) { return fail(); };
            break;
        case Step::synchroniseFolder:
            calls.synchroniseFolder = failDescriptor;
            break;
    }
    return calls;
}

struct FaultCase {
    Step step;
    int error;
    bool destinationExists;
};

std::string nameOf(const FaultCase& fault) {
    return std::string(nameOf(fault.step)) + (fault.error == ENOSPC ? "_ENOSPC" : "_EIO") +
           (fault.destinationExists ? "_OverExistingFile" : "_NewFile");
}

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << nameOf(fault);
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return nameOf(info.param);
}

// Ten steps, two errors and two destination states make 40 combinations; setMode without a
// destination drops two of them, which leaves 38.
std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (Step step : allSteps) {
        for (int error : {ENOSPC, EIO}) {
            for (bool exists : {true, false}) {
                if (reachedFor(step, exists)) {
                    cases.push_back({step, error, exists});
                }
            }
        }
    }
    return cases;
}

class ExportFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ExportFault, LeavesTheDestinationIntactOrCompleteAndReportsTheFailure) {
    const FaultCase& fault = GetParam();
    const std::vector<FileHashResult> results = largeResults(4000);
    const std::string complete = completeList(results);
    // failingWrite lets two calls through, so the list must need a third. More than two full
    // buffers guarantee that.
    ASSERT_GT(complete.size(), 2 * BufferedFileWriter::flushThreshold);

    test::TemporaryDirectory folder;
    const std::filesystem::path destination = folder / "checksums.txt";
    if (fault.destinationExists) {
        test::writeFile(destination, oldContent);
    }
    // Has to come before the export, because fail() reads the errno from here. The members left
    // out take their defaults, so the write count and the fired flag of an earlier case are
    // cleared.
    injection = {fault.step, fault.error};
    const ExportSystemCalls calls = callsFailingAt(fault.step);
    {
        const ScopedExportSystemCalls installed(calls);
        try {
            ListExport::write(results, Format::plainText, destination);
            ADD_FAILURE() << "the failed export was reported as a success";
        } catch (const FileWriteError&) {
            // Creation failures carry no error number: the generic failure to save.
            EXPECT_EQ(fault.step, Step::createFile);
        } catch (const SystemError& error) {
            EXPECT_NE(fault.step, Step::createFile);
            EXPECT_EQ(error.errorNumber(), fault.error);
        }
    }
    // Rules out an exception that came from somewhere other than the injected fault.
    EXPECT_TRUE(injection.fired) << "the step was never reached";

    if (destinationIsReplacedBefore(fault.step)) {
        EXPECT_EQ(test::readFile(destination), complete);
    } else if (fault.destinationExists) {
        EXPECT_EQ(test::readFile(destination), oldContent);
    } else {
        // symlink_status does not follow links, so even a dangling link under the destination's
        // name would count as present.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(destination)));
    }
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{});  // no temporary file or folder
}

INSTANTIATE_TEST_SUITE_P(EveryStepAndFault, ExportFault, ::testing::ValuesIn(faultCases()),
                         caseName);

// A device may take less than it was given without failing; the rest must still follow.
TEST(ExportShortWrites, AreCompletedRatherThanTakenForTheWhole) {
    const std::vector<FileHashResult> results = largeResults(4000);
    const std::string complete = completeList(results);
    ExportSystemCalls calls = ExportSystemCalls::real();
    // No call takes more than 4093 bytes, so the writer has to move on by the count returned and
    // call again. The list of 809,780 bytes needs at least 198 calls.
    calls.write = [](int descriptor, const void* bytes, std::size_t count) {
        return ::write(descriptor, bytes, std::min<std::size_t>(count, 4093));
    };
    test::TemporaryDirectory folder;
    {
        const ScopedExportSystemCalls installed(calls);
        ListExport::write(results, Format::plainText, folder / "checksums.txt");
    }
    EXPECT_EQ(test::readFile(folder / "checksums.txt"), complete);
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
}

TEST(ExportShortWrites, AWriteThatTakesNothingFailsInsteadOfSpinning) {
    ExportSystemCalls calls = ExportSystemCalls::real();
    // A return of 0 is neither progress nor an error with an errno. A loop that just repeats until
    // the block is gone would never end, so the writer has to turn it into a SystemError.
    calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    test::TemporaryDirectory folder;
    test::writeFile(folder / "checksums.txt", "previous\n");
    {
        const ScopedExportSystemCalls installed(calls);
        EXPECT_THROW(
            ListExport::write(largeResults(10), Format::plainText, folder / "checksums.txt"),
            SystemError);
    }
    EXPECT_EQ(test::readFile(folder / "checksums.txt"), "previous\n");
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
}

// --- Streams --------------------------------------------------------------------------------

// A FIFO with a reader that keeps everything it is sent. Its end is open before any writer
// comes, so that a writer that never opens can be stood in for without a race.
class ReadFifo {
public:
    explicit ReadFifo(const std::filesystem::path& path) : path_(path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Without O_NONBLOCK this open would wait for a writer. The flag also makes read return
        // EAGAIN instead of blocking.
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(descriptor_, 0);
        // Started last, because the thread uses descriptor_ and received_ from its first moment.
        reader_ = std::thread([this] {
            char buffer[65536];
            while (true) {
                // Wakes for bytes, or once a writer has come and gone.
                pollfd ready{.fd = descriptor_, .events = POLLIN, .revents = 0};
                ::poll(&ready, 1, -1);
                const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
                if (count > 0) {
                    received_.append(buffer, static_cast<std::size_t>(count));
                } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // A count of 0 means that the writers have closed their ends; errors other
                    // than EAGAIN and EINTR cannot be waited out. Both end the thread.
                    return;
                }
            }
        });
    }
    // What arrived once the writer is done; a writer that never opened is stood in for.
    std::string received() {
        // Opening and closing the write end gives poll the hang-up it waits for if no writer ever
        // came; after a real writer it changes nothing. The join must precede closing descriptor_
        // and reading received_, since the thread uses both. A second call finds the thread joined
        // and returns the same text.
        if (reader_.joinable()) {
            const int standIn = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (standIn >= 0) {
                ::close(standIn);
            }
            reader_.join();
            ::close(descriptor_);
        }
        return received_;
    }
    ~ReadFifo() { received(); }

    ReadFifo(const ReadFifo&) = delete;
    ReadFifo& operator=(const ReadFifo&) = delete;

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::string received_;
    std::thread reader_;
};

struct StreamFault {
    const char* name;
    void (*install)(ExportSystemCalls& calls);
};

class StreamFaults : public ::testing::TestWithParam<StreamFault> {};

// Nothing of a stream can be taken back; the failure is reported and the FIFO stays a FIFO.
TEST_P(StreamFaults, AreReportedAndLeaveTheFifoAsItWas) {
    test::TemporaryDirectory folder;
    const std::filesystem::path fifo = folder / "fifo";
    ReadFifo reader(fifo);
    injection = {Step::write, EIO};
    ExportSystemCalls calls = ExportSystemCalls::real();
    GetParam().install(calls);
    {
        const ScopedExportSystemCalls installed(calls);
        try {
            ListExport::write(largeResults(10), Format::plainText, fifo);
            ADD_FAILURE() << "the failed export was reported as a success";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.errorNumber(), EIO);
        }
    }
    EXPECT_TRUE(injection.fired);
    reader.received();
    // An export to a regular file renames a new one over it. Done to a FIFO, that would leave a
    // regular file here, so the type shows that the stream was written through.
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"fifo"});
}

INSTANTIATE_TEST_SUITE_P(
    OpeningAndWriting, StreamFaults,
    ::testing::Values(StreamFault{"Opening",
                                  [](ExportSystemCalls& calls) {
                                      calls.openWriteThrough = [](const char*) { return fail(); };
                                  }},
                      StreamFault{"Writing",
                                  [](ExportSystemCalls& calls) {
                                      calls.write = [](int, const void*, std::size_t) -> ssize_t {
                                          return fail();
                                      };
                                  }}),
    [](const ::testing::TestParamInfo<StreamFault>& fault) {
        return std::string(fault.param.name);
    });

// A full FIFO says EAGAIN: the writer waits for room rather than failing or losing bytes.
TEST(StreamWrites, AFullStreamIsWaitedForAndGetsEveryByte) {
    const std::vector<FileHashResult> results = largeResults(4000);
    const std::string complete = completeList(results);
    test::TemporaryDirectory folder;
    ReadFifo reader(folder / "fifo");
    ExportSystemCalls calls = ExportSystemCalls::real();
    calls.write = [](int descriptor, const void* bytes, std::size_t count) -> ssize_t {
        // Calls 1 and 2 report a full stream, call 3 reaches the FIFO, and so on in threes. The
        // refused calls take no bytes, so the writer must offer the same ones again.
        if (++injection.writes % 3 != 0) {
            errno = EAGAIN;
            return -1;
        }
        return ::write(descriptor, bytes, count);
    };
    injection = {};
    {
        const ScopedExportSystemCalls installed(calls);
        ListExport::write(results, Format::plainText, folder / "fifo");
    }
    EXPECT_EQ(reader.received(), complete);
    EXPECT_GT(injection.writes, 3);
}

// --- Killed exports -----------------------------------------------------------------------

enum class Moment { before, after };

// Where the child stops and tells the parent, which then kills it.
struct StopPoint {
    Step step = Step::makeFolder;
    Moment moment = Moment::before;
    int pipe = -1;
    int writes = 0;
};
// Assigned in the forked child alone; the parent's copy keeps its defaults.
StopPoint stopPoint;

// Never returns. The byte goes out through ::write itself and not the replaced call, so it is not
// counted as a list write. pause returns after a signal handler has run, hence the loop; the
// parent's SIGKILL ends it.
void reportAndWait() {
    const char byte = 's';
    [[maybe_unused]] const ssize_t sent = ::write(stopPoint.pipe, &byte, 1);
    while (true) {
        ::pause();
    }
}

// Runs the real call with a stop before or after it; for writes, around the second one, when
// the temporary file already holds a block.
template <typename Call, typename... Arguments>
auto stoppedAround(bool here, Call call, Arguments... arguments) {
    // For Moment::before the real call is never made, because reportAndWait does not return. For
    // Moment::after the call has finished before the parent hears of it.
    if (here && stopPoint.moment == Moment::before) {
        reportAndWait();
    }
    const auto result = call(arguments...);
    if (here) {
        reportAndWait();
    }
    return result;
}

// Counterpart of callsFailingAt for the kill cases. The lambdas cannot capture the real call, so
// they fetch it again from ExportSystemCalls::real(); going through the installed table would lead
// back into the same lambda.
ExportSystemCalls callsStoppingAt(Step step) {
    ExportSystemCalls calls = ExportSystemCalls::real();
    switch (step) {
        case Step::openDestination:
            calls.openDestination = [](const char* path) {
                return stoppedAround(true, ExportSystemCalls::real().openDestination, path);
            };
            break;
        case Step::openFolder:
            calls.openFolder = [](const char* path) {
                return stoppedAround(true, ExportSystemCalls::real().openFolder, path);
            };
            break;
        case Step::makeFolder:
            calls.makeFolder = [](int folder, const char* name) {
                return stoppedAround(true, ExportSystemCalls::real().makeFolder, folder, name);
            };
            break;
        case Step::createFile:
            calls.createFile = [](int folder, const char* name) {
                return stoppedAround(true, ExportSystemCalls::real().createFile, folder, name);
            };
            break;
        case Step::setMode:
            calls.setMode = [](int descriptor, mode_t mode) {
                return stoppedAround(true, ExportSystemCalls::real().setMode, descriptor, mode);
            };
            break;
        case Step::write:
            calls.write = [](int descriptor, const void* bytes, std::size_t count) {
                // The first write passes and puts a block in the temporary file. A stop before the
                // second leaves that block, a stop after it leaves what the second added as well.
                return stoppedAround(++stopPoint.writes == 2, ExportSystemCalls::real().write,
                                     descriptor, bytes, count);
            };
            break;
        case Step::synchroniseFile:
            calls.synchroniseFile = [](int descriptor) {
                return stoppedAround(true, ExportSystemCalls::real().synchroniseFile, descriptor);
            };
            break;
        case Step::close:
            calls.close = [](int descriptor) {
                return stoppedAround(true, ExportSystemCalls::real().close, descriptor);
            };
            break;
        case Step::rename:
            calls.rename = [](int fromFolder, const char* from, int toFolder, const char* to) {
                return stoppedAround(true, ExportSystemCalls::real().rename, fromFolder, from,
                                     toFolder, to);
            };
            break;
        case Step::synchroniseFolder:
            calls.synchroniseFolder = [](int descriptor) {
                return stoppedAround(true, ExportSystemCalls::real().synchroniseFolder, descriptor);
            };
            break;
    }
    return calls;
}

// Forks a child that exports; `prepare` runs in the child first. The child reports on the
// pipe when it reaches its stop, and ends with 0 after a successful export.
template <typename Prepare>
pid_t startExport(const std::vector<FileHashResult>& results,
                  const std::filesystem::path& destination, int reportPipe, Prepare&& prepare) {
    // fork copies the process, so stopPoint and the installed calls change in the child alone. The
    // child must leave through _exit: returning or throwing would carry on with the parent's test
    // in a second process, and exit would flush copied output buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            prepare(reportPipe);
            ListExport::write(results, Format::plainText, destination);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    return child;
}

struct KillCase {
    Step step;
    Moment moment;
    bool destinationExists;
};

std::string nameOf(const KillCase& kill) {
    return std::string(kill.moment == Moment::before ? "Before" : "After") + nameOf(kill.step) +
           (kill.destinationExists ? "_OverExistingFile" : "_NewFile");
}

void PrintTo(const KillCase& kill, std::ostream* out) {
    *out << nameOf(kill);
}

std::string killCaseName(const ::testing::TestParamInfo<KillCase>& info) {
    return nameOf(info.param);
}

std::vector<KillCase> killCases() {
    std::vector<KillCase> cases;
    for (Step step : allSteps) {
        for (Moment moment : {Moment::before, Moment::after}) {
            for (bool exists : {true, false}) {
                if (reachedFor(step, exists)) {
                    cases.push_back({step, moment, exists});
                }
            }
        }
    }
    return cases;
}

class KilledExport : public ::testing::TestWithParam<KillCase> {};

// A process that did not live cannot clean up: a temporary folder (and file) may stay behind,
// but never under the destination's name.
TEST_P(KilledExport, LeavesTheDestinationIntactOrComplete) {
    const KillCase& kill = GetParam();
    const std::vector<FileHashResult> results = largeResults(4000);
    const std::string complete = completeList(results);

    test::TemporaryDirectory folder;
    const std::filesystem::path destination = folder / "checksums.txt";
    if (kill.destinationExists) {
        test::writeFile(destination, oldContent);
    }
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = startExport(results, destination, report[1], [&](int pipe) {
        stopPoint = {kill.step, kill.moment, pipe};
        // Static, because the export starts after this lambda has returned and still needs the
        // table and the scoped object; as locals both would be destroyed by then.
        static ExportSystemCalls calls;
        calls = callsStoppingAt(kill.step);
        static std::optional<ScopedExportSystemCalls> installed;
        installed.emplace(calls);
    });
    ASSERT_GT(child, 0);
    ::close(report[1]);
    char byte = 0;
    // With the parent's write end closed, read returns 0 as soon as the child ends without
    // reporting. If it were still open here, read would wait forever.
    const ssize_t got = ::read(report[0], &byte, 1);
    ::close(report[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked only after the child is killed and reaped, because a failed assertion returns from
    // the test and would otherwise leave it behind.
    ASSERT_EQ(got, 1) << "the child never reached the step";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const bool replaced = destinationIsReplacedBefore(kill.step) ||
                          (kill.step == Step::rename && kill.moment == Moment::after);
    if (replaced) {
        EXPECT_EQ(test::readFile(destination), complete);
    } else if (kill.destinationExists) {
        EXPECT_EQ(test::readFile(destination), oldContent);
    } else {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(destination)));
    }
    for (const std::string& name : leftovers(folder)) {
        EXPECT_EQ(name.rfind(".orlinde-export-", 0), 0u) << name;
    }
    EXPECT_LE(leftovers(folder).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, KilledExport, ::testing::ValuesIn(killCases()), killCaseName);

// Kills between the steps too: at random moments of an export, and sometimes after its end.
TEST(KilledExport, AtRandomMomentsLeavesTheDestinationIntactOrComplete) {
    const std::vector<FileHashResult> results = largeResults(8000);
    test::TemporaryDirectory reference;
    // One complete export is timed to scale the delays. If it takes 20 ms, the kills fall between
    // 0 and 30 ms after the child's signal, so about a third of them are due later than the
    // measured time.
    const auto start = std::chrono::steady_clock::now();
    ListExport::write(results, Format::plainText, reference / "list");
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string complete = test::readFile(reference / "list");

    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::int64_t> delay(0, duration.count() * 3 / 2);
    int untouched = 0;
    int replaced = 0;
    constexpr int runs = 30;
    for (int run = 0; run < runs; ++run) {
        test::TemporaryDirectory folder;
        const std::filesystem::path destination = folder / "checksums.txt";
        test::writeFile(destination, oldContent);
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = startExport(results, destination, report[1], [](int pipe) {
            // Sent just before the export begins, so that the delay is counted from there and not
            // from the fork.
            const char byte = 'g';
            [[maybe_unused]] const ssize_t sent = ::write(pipe, &byte, 1);
        });
        ASSERT_GT(child, 0);
        ::close(report[1]);
        char byte = 0;
        ASSERT_EQ(::read(report[0], &byte, 1), 1);
        ::close(report[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Until this call collects the child its process ID cannot be reused, so the kill above
        // hits no other process even if the export has already ended.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit is accepted, as the delay can outlast the export, but its status must be
        // 0: startExport ends with 1 when the export throws.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        const std::string content = test::readFile(destination);
        if (content == oldContent) {
            ++untouched;
        } else {
            EXPECT_EQ(content, complete) << "run " << run;
            ++replaced;
        }
    }
    EXPECT_EQ(untouched + replaced, runs);
    // How the runs split depends on the machine's timing, so the counts are recorded in the test
    // report and not judged.
    RecordProperty("untouched", untouched);
    RecordProperty("replaced", replaced);
}

}  // namespace
}  // namespace orlinde
