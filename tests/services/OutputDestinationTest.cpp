/*
 * A table of cases drives one parameterized test. Each case builds its destination in a fresh
 * folder and returns an Arranged holding the path, the expected refusal and the checks, so the
 * test body needs no knowledge of the kinds. It arranges, writes, checks, cleans up and then looks
 * for leftover temporary folders. The separate tests below cover what takes threads, signals or a
 * second user: exports blocked on a pipe that must end on cancellation, and a link that root must
 * not follow.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "export/BufferedFileWriter.h"
#include "export/ListExport.h"
#include "export/OutputDestination.h"
#include "io/SystemError.h"

// What the export writer does with each kind of destination: streams are written through and
// stay what they are, a link's file is replaced in its own folder, the rest is refused. Every
// node is made in a temporary folder; the system's own /dev is never touched.
namespace orlinde {
namespace {

namespace fs = std::filesystem;

// Short enough to fit in an empty pipe, so an export to a pipe can finish before the test reads
// from it.
const std::string content = "SHA-256  0123  /data/file\n";

// Returns normally on success and lets exceptions through. The default token belongs to no stop
// source, so such a write is never cancelled.
void writeContent(const fs::path& destination, std::stop_token stopToken = {}) {
    ListExport::writeAtomically(
        destination, [](BufferedFileWriter& writer) { writer.append(content); }, stopToken);
}

// Uses lstat, so a link is reported as a link and not as its target. If the call fails, the zeroed
// status gives 0, which matches none of the file types.
mode_t typeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & S_IFMT;
}

struct stat statusOf(int descriptor) {
    struct stat status {};
    EXPECT_EQ(::fstat(descriptor, &status), 0);
    return status;
}

// Reads until the end of the stream. On a pipe that comes only when no write end is open any more,
// so callers close their own first. An interrupted read is repeated; another error ends the loop
// with the text read so far.
std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0 ||
           (count < 0 && errno == EINTR)) {
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    return text;
}

std::string descriptorPath(const char* folder, int descriptor) {
    return std::string(folder) + std::to_string(descriptor);
}

// The temporary folders of exports that an export left in a folder.
std::vector<std::string> exportLeftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : test::TemporaryDirectory::entriesOf(folder)) {
        if (name.starts_with(".orlinde-export-")) {
            names.push_back(name);
        }
    }
    return names;
}

// One destination made ready: where to write, what must happen, and what to check after.
struct Arranged {
    fs::path destination;
    std::string refusal;  // empty: the write succeeds; else the message it fails with
    std::function<void()> check = [] {};
    std::function<void()> cleanUp = [] {};
};

struct DestinationCase {
    const char* name;
    bool needsRoot;
    std::function<Arranged(const test::TemporaryDirectory& folder)> arrange;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const DestinationCase& destinationCase, std::ostream* out) {
    *out << destinationCase.name;
}

// A pipe named by one of this process's descriptor folders.
Arranged pipeNamedThrough(const char* descriptorFolder) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    Arranged arranged;
    arranged.destination = descriptorPath(descriptorFolder, ends[1]);
    arranged.check = [ends] {
        EXPECT_TRUE(S_ISFIFO(statusOf(ends[1]).st_mode));
        ::close(ends[1]);
        // Ends only because the write end was closed just before. A descriptor for the pipe left
        // open by the export would make this read wait forever.
        EXPECT_EQ(readAll(ends[0]), content);
        ::close(ends[0]);
    };
    return arranged;
}

std::vector<DestinationCase> destinationCases() {
    return {
        {"PipeAsProcSelfFd", false,
         [](const test::TemporaryDirectory&) { return pipeNamedThrough("/proc/self/fd/"); }},
        {"PipeAsDevFd", false,
         [](const test::TemporaryDirectory&) { return pipeNamedThrough("/dev/fd/"); }},
        {"FileOpenedForAppendingAsDevFd", false,
         [](const test::TemporaryDirectory& folder) {
             const fs::path file = folder / "log";
             test::writeFile(file, "earlier\n");
             const int appending = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             EXPECT_GE(appending, 0);
             // Remembered to tell writing through from replacing: a new file renamed over the old
             // one could have the right content but would have another inode.
             const ino_t inode = statusOf(appending).st_ino;
             Arranged arranged;
             arranged.destination = descriptorPath("/dev/fd/", appending);
             arranged.check = [file, appending, inode] {
                 ::close(appending);
                 EXPECT_EQ(test::readFile(file), "earlier\n" + content);
                 EXPECT_EQ(fs::status(file).type(), fs::file_type::regular);
                 struct stat status {};
                 ASSERT_EQ(::stat(file.c_str(), &status), 0);
                 EXPECT_EQ(status.st_ino, inode) << "the file was replaced";
             };
             return arranged;
         }},
        {"FifoWithAReader", false,
         [](const test::TemporaryDirectory& folder) {
             const fs::path fifo = folder / "fifo";
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             // Shared, because the thread and the check both outlive this function.
             auto received = std::make_shared<std::string>();
             // Starts a little late, so that the writer waits for its reader.
             auto reader = std::make_shared<std::thread>([fifo, received] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(120));
                 const int descriptor = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
                 *received = readAll(descriptor);
                 ::close(descriptor);
             });
             Arranged arranged;
             arranged.destination = fifo;
             arranged.check = [fifo, received, reader] {
                 // The join must come before the text is looked at: the thread writes it without a
                 // lock, and joining makes it complete and visible here.
                 reader->join();
                 EXPECT_EQ(*received, content);
                 EXPECT_EQ(typeOf(fifo), S_IFIFO);
             };
             arranged.cleanUp = [reader] {
                 // After check has joined the thread there is nothing left to do. A std::thread
                 // destroyed while still joinable would end the whole program.
                 if (reader->joinable()) {
                     reader->detach();
                 }
             };
             return arranged;
         }},
        {"CharacterDevice", true,
         [](const test::TemporaryDirectory& folder) {
             // The numbers of the null device, made here, not the system's own node.
             const fs::path device = folder / "null";
             EXPECT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
             Arranged arranged;
             arranged.destination = device;
             arranged.check = [device] {
                 // Had the export put a regular file in the device's place, the type would differ,
                 // so the type and device number show that the node survived.
                 struct stat status {};
                 ASSERT_EQ(::lstat(device.c_str(), &status), 0);
                 EXPECT_TRUE(S_ISCHR(status.st_mode));
                 EXPECT_EQ(status.st_rdev, ::makedev(1, 3));
             };
             return arranged;
         }},
        {"BlockDevice", true,
         [](const test::TemporaryDirectory& folder) {
             // Only ever looked up (O_PATH), never opened: refused before any write.
             const fs::path device = folder / "disk";
             EXPECT_EQ(::mknod(device.c_str(), S_IFBLK | 0600, ::makedev(7, 0)), 0);
             Arranged arranged;
             arranged.destination = device;
             arranged.refusal = "The destination is a block device, which is never written.";
             arranged.check = [device] { EXPECT_EQ(typeOf(device), S_IFBLK); };
             return arranged;
         }},
        {"ExistingFileKeepsItsPermissionBits", false,
         [](const test::TemporaryDirectory& folder) {
             const fs::path file = folder / "list";
             test::writeFile(file, "old\n");
             fs::permissions(file, fs::perms(0640));
             Arranged arranged;
             arranged.destination = file;
             arranged.check = [file] {
                 EXPECT_EQ(test::readFile(file), content);
                 EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
             };
             return arranged;
         }},
        {"LinkToAFileInAnotherFolder", false,
         [](const test::TemporaryDirectory& folder) {
             fs::create_directory(folder / "lists");
             const fs::path target = folder / "lists" / "SHA256SUMS";
             test::writeFile(target, "old\n");
             fs::permissions(target, fs::perms(0640));
             const fs::path link = folder / "link";
             // A relative target counts from the link's own folder, not from the working
             // directory, so the export has to resolve it there.
             fs::create_symlink("lists/SHA256SUMS", link);
             Arranged arranged;
             arranged.destination = link;
             arranged.check = [folder = folder.path(), target, link] {
                 EXPECT_EQ(typeOf(link), S_IFLNK);
                 EXPECT_EQ(fs::read_symlink(link), "lists/SHA256SUMS");
                 EXPECT_EQ(test::readFile(target), content);
                 EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
                 // The file is replaced in "lists", so a leftover would lie there, while the test
                 // body looks for leftovers in the top folder.
                 EXPECT_EQ(test::TemporaryDirectory::entriesOf(folder / "lists"),
                           std::vector<std::string>{"SHA256SUMS"});
             };
             return arranged;
         }},
        {"DanglingLink", false,
         [](const test::TemporaryDirectory& folder) {
             const fs::path link = folder / "link";
             fs::create_symlink("missing", link);
             Arranged arranged;
             arranged.destination = link;
             arranged.refusal = "The symbolic link points to a file that does not exist.";
             arranged.check = [folder = folder.path(), link] {
                 EXPECT_EQ(typeOf(link), S_IFLNK);
                 // symlink_status does not follow links, so even a dangling link created under
                 // this name would be noticed.
                 EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "missing")));
             };
             return arranged;
         }},
        {"Socket", false,
         [](const test::TemporaryDirectory& folder) {
             const fs::path path = folder / "socket";
             const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The address is zeroed and its last byte is never written, so the path stays
             // terminated.
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             EXPECT_EQ(
                 ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             Arranged arranged;
             arranged.destination = path;
             arranged.refusal = "The destination is a socket, not a file.";
             arranged.check = [path] { EXPECT_EQ(typeOf(path), S_IFSOCK); };
             // The socket stays open during the export and the check, and is closed afterwards.
             arranged.cleanUp = [listening] { ::close(listening); };
             return arranged;
         }},
        {"Folder", false,
         [](const test::TemporaryDirectory& folder) {
             fs::create_directory(folder / "sub");
             Arranged arranged;
             arranged.destination = folder / "sub";
             // This refusal carries the system's own text for EISDIR, unlike the neighbouring
             // cases, which expect full sentences.
             arranged.refusal = std::strerror(EISDIR);
             arranged.check = [folder = folder.path()] {
                 EXPECT_TRUE(test::TemporaryDirectory::entriesOf(folder / "sub").empty());
             };
             return arranged;
         }},
        {"MissingFolder", false,
         [](const test::TemporaryDirectory& folder) {
             Arranged arranged;
             arranged.destination = folder / "no such folder" / "list";
             arranged.refusal =
                 "The folder " + (folder / "no such folder").native() + " does not exist.";
             return arranged;
         }},
        {"KernelFile", false,
         [](const test::TemporaryDirectory&) {
             // Looked up only; nothing is opened for writing.
             Arranged arranged;
             arranged.destination = "/proc/version";
             arranged.refusal = "The destination is a file of the kernel and cannot be written.";
             return arranged;
         }},
    };
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique;
// names added to the table must keep to that.
std::string destinationCaseName(const ::testing::TestParamInfo<DestinationCase>& info) {
    return info.param.name;
}

class OutputDestinations : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(OutputDestinations, AreWrittenThroughReplacedOrRefusedAndLeaveNothingBehind) {
    const DestinationCase& destinationCase = GetParam();
    if (destinationCase.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "making a device node takes root";
    }
    test::TemporaryDirectory folder;
    Arranged arranged = destinationCase.arrange(folder);
    try {
        writeContent(arranged.destination);
        // Reached only when the write succeeded, which is right only for a case with no refusal.
        // In the other direction, an unexpected error is compared with the empty string and fails
        // with its message shown.
        EXPECT_EQ(arranged.refusal, "") << "written, though it should be refused";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.what(), arranged.refusal);
    }
    // The checks run after a refusal as well, since a refused destination must also be left as it
    // was. cleanUp follows because checks may need what it releases.
    arranged.check();
    arranged.cleanUp();
    EXPECT_EQ(exportLeftovers(folder.path()), std::vector<std::string>{});
}

// The table is built while tests are being registered, before any of them runs. Nodes must
// therefore be made inside arrange and not in destinationCases itself.
INSTANTIATE_TEST_SUITE_P(EveryKind, OutputDestinations, ::testing::ValuesIn(destinationCases()),
                         destinationCaseName);

// No reader comes: the export waits, and ends as soon as it is cancelled.
TEST(OutputDestinationFifo, WithoutAReaderWaitsUntilCancelled) {
    test::TemporaryDirectory folder;
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::stop_source stop;
    std::thread canceller([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    // EXPECT_THROW catches the exception, so the join below is reached; leaving the test with the
    // thread unjoined would end the program.
    EXPECT_THROW(writeContent(fifo, stop.get_token()), CancellationError);
    canceller.join();
    EXPECT_EQ(typeOf(fifo), S_IFIFO);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"fifo"});
}

// A reader that stops reading while keeping the FIFO open cannot hold a cancelled export.
TEST(OutputDestinationFifo, AReaderThatStopsReadingCannotHoldACancelledExport) {
    test::TemporaryDirectory folder;
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the reading end open without a writer. With a reader present the export gets
    // past opening the FIFO and is held up in the write itself.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::stop_source stop;
    std::thread canceller([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const std::string block(1 << 20, 'x');  // more than a pipe holds
    EXPECT_THROW(
        ListExport::writeAtomically(
            fifo, [&](BufferedFileWriter& writer) { writer.append(block); }, stop.get_token()),
        CancellationError);
    canceller.join();
    ::close(reader);
    EXPECT_EQ(typeOf(fifo), S_IFIFO);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"fifo"});
}

// A pipe of the program's own is written as it is, blocking; a signal that cancels the
// export (as SIGTERM does in the command-line program) ends a write that no reader takes.
TEST(OutputDestinationPipe, AFullPipeOfOurOwnIsLeftWhenACancellingSignalArrives) {
    struct sigaction interrupting {};
    // The handler does nothing but must exist: by default SIGUSR1 ends the process, and an ignored
    // signal would not interrupt the write.
    interrupting.sa_handler = [](int) {};  // no SA_RESTART: the blocked write returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupting, &previous), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::stop_source stop;
    std::atomic<bool> done{false};
    // Taken here, in the thread that exports; inside the canceller the same call would name the
    // canceller.
    const pthread_t exporting = ::pthread_self();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The stop is requested before the first signal, so when the interrupted write returns,
        // the request can already be seen.
        stop.request_stop();
        // One signal might arrive just before the write blocks and interrupt nothing, so it is
        // repeated every 20 ms until the export has ended.
        while (!done) {
            ::pthread_kill(exporting, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::string block(1 << 20, 'x');  // more than a pipe holds
    EXPECT_THROW(ListExport::writeAtomically(
                     descriptorPath("/proc/self/fd/", ends[1]),
                     [&](BufferedFileWriter& writer) { writer.append(block); }, stop.get_token()),
                 CancellationError);
    // The order matters: done lets the canceller finish, the join makes sure that no further
    // signal comes, and only then is the earlier handler restored. A late SIGUSR1 under the
    // default action would end the test program.
    done = true;
    canceller.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(S_ISFIFO(statusOf(ends[1]).st_mode));
    ::close(ends[0]);
    ::close(ends[1]);
}

// A setting that cannot be opened or parsed counts as off, so the test is skipped there instead of
// failing.
bool kernelProtectsLinksInStickyFolders() {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int value = 0;
    return setting >> value && value != 0;
}

// Another user's link in a shared sticky folder (as in /tmp) must not let root replace the
// file it names: the kernel refuses to follow it, and so does the export.
TEST(OutputDestinationLink, PlantedByAnotherUserInAStickyFolderIsRefusedForRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root is tempted to follow another user's link";
    }
    if (!kernelProtectsLinksInStickyFolders()) {
        GTEST_SKIP() << "fs.protected_symlinks is off on this machine: the kernel follows it";
    }
    test::TemporaryDirectory folder;
    // The child that gives up root must be able to pass through this folder to reach "shared".
    fs::permissions(folder.path(), fs::perms(0755));
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    // The kernel's rule covers folders that are both sticky and writable by everyone. It refuses a
    // link there whose owner is neither the one following it nor the owner of the folder: here
    // nobody's link, in root's folder, followed by root.
    fs::permissions(shared, fs::perms(01777));
    const fs::path victim = folder / "victim";
    test::writeFile(victim, "root's own\n");
    const fs::path planted = shared / "planted";
    // Privileges are given up in a child so that this process stays root for the export. _exit
    // leaves at once, without running the exit handlers inherited from the test program.
    const test::ChildOutcome planting = test::runInChild([&](int) {
        if (!test::becomeNobody() || ::symlink(victim.c_str(), planted.c_str()) != 0) {
            ::_exit(1);
        }
    });
    ASSERT_TRUE(planting.exited && planting.exitStatus == 0) << "could not plant the link";

    try {
        writeContent(planted);
        ADD_FAILURE() << "root followed the planted link";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.errorNumber(), EACCES);
    }
    EXPECT_EQ(test::readFile(victim), "root's own\n");
    EXPECT_EQ(typeOf(planted), S_IFLNK);
    // A temporary folder could have been made beside the victim or beside the link, so both places
    // are searched.
    EXPECT_EQ(exportLeftovers(folder.path()), std::vector<std::string>{});
    EXPECT_EQ(exportLeftovers(shared), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlinde
