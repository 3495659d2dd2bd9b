#include <array>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TemporaryDirectory.h"
#include "checksumlist/VerificationScheduling.h"
#include "parallel/WorkSharing.h"

namespace orlinde::ChecksumListService {
namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: /sys/dev/block/M:m links to the device's folder in
// /sys/devices, where a partition sits inside its disk's folder; /sys/class/block/NAME links
// to the same folders.
struct FakeSysfs {
    test::TemporaryDirectory sys;

    fs::path disk(const std::string& name, const std::string& numbers, const char* rotational) {
        const fs::path folder = sys / "devices" / "virtual" / "block" / name;
        fs::create_directories(folder / "queue");
        if (rotational != nullptr) {
            test::writeFile(folder / "queue" / "rotational", std::string(rotational) + "\n");
        }
        link(folder, name, numbers);
        return folder;
    }
    void partition(const fs::path& disk, const std::string& name, const std::string& numbers) {
        const fs::path folder = disk / name;
        fs::create_directories(folder);
        test::writeFile(folder / "partition", std::string("1\n"));
        link(folder, name, numbers);
    }
    void stack(const fs::path& upper, const std::string& lower) {
        fs::create_directories(upper / "slaves");
        fs::create_directory_symlink(sys / "class" / "block" / lower, upper / "slaves" / lower);
    }

private:
    void link(const fs::path& folder, const std::string& name, const std::string& numbers) {
        fs::create_directories(sys / "dev" / "block");
        fs::create_directories(sys / "class" / "block");
        fs::create_directory_symlink(folder, sys / "dev" / "block" / numbers);
        fs::create_directory_symlink(folder, sys / "class" / "block" / name);
    }
};

TEST(BlockDeviceMaySeek, FollowsPartitionsAndStackedDevicesToTheirDisks) {
    FakeSysfs fake;
    const fs::path hdd = fake.disk("sda", "8:0", "1");
    fake.partition(hdd, "sda1", "8:1");
    const fs::path ssd = fake.disk("nvme0n1", "259:0", "0");
    fake.partition(ssd, "nvme0n1p1", "259:1");
    fake.partition(ssd, "nvme0n1p2", "259:2");
    // Mappings that call themselves non-rotational, whatever lies beneath.
    const fs::path onSsd = fake.disk("dm-0", "253:0", "0");
    fake.stack(onSsd, "nvme0n1p1");
    const fs::path mixed = fake.disk("md0", "9:0", "0");
    fake.stack(mixed, "nvme0n1p2");
    fake.stack(mixed, "sda1");
    const fs::path overMixed = fake.disk("dm-1", "253:1", "0");
    fake.stack(overMixed, "md0");
    fake.disk("vdb", "254:16", "1");  // a virtual disk that calls itself rotational
    fake.disk("zram0", "252:0", "0");
    fake.disk("odd", "7:5", "yes");
    fake.disk("silent", "7:6", nullptr);

    struct Case {
        unsigned major;
        unsigned minor;
        bool maySeek;
    };
    const Case cases[] = {
        {8, 0, true},    {8, 1, true}, {259, 0, false}, {259, 1, false},
        {253, 0, false}, {9, 0, true}, {253, 1, true},  {254, 16, true},
        {252, 0, false}, {7, 5, true}, {7, 6, true},    {1, 99, true},  // not there at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blockDeviceMaySeek(fake.sys.path(), c.major, c.minor), c.maySeek)
            << c.major << ":" << c.minor;
    }
}

TEST(IsFileInMemory, TellsCachedDataFromDataOnlyOnTheDisk) {
    test::TemporaryDirectory folder;
    const fs::path file = folder / "data.bin";
    test::writeFile(file, std::string(3 << 20, 'x'));
    FileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(handle.isOpen());
    EXPECT_TRUE(isFileInMemory(handle, 3 << 20));
    EXPECT_TRUE(isFileInMemory(handle, 0));

    // Written out and dropped from memory, it is on the disk alone; a file system that keeps
    // everything in memory cannot drop it, and is skipped.
    ASSERT_EQ(::fdatasync(handle.descriptor()), 0);
    ASSERT_EQ(::posix_fadvise(handle.descriptor(), 0, 0, POSIX_FADV_DONTNEED), 0);
    if (!readsMaySeekOnThisSystem(folder.path(), 0) || isFileInMemory(handle, 3 << 20)) {
        GTEST_SKIP() << "the temporary folder's pages stay in memory";
    }
    // One page read back into memory, without the kernel reading ahead: that much is there.
    ASSERT_EQ(::posix_fadvise(handle.descriptor(), 0, 0, POSIX_FADV_RANDOM), 0);
    std::array<std::uint8_t, 4096> page{};
    ASSERT_EQ(::pread(handle.descriptor(), page.data(), page.size(), 0), 4096);
    EXPECT_TRUE(isFileInMemory(handle, 4096));
}

TEST(PlanVerification, ReadersFollowTheJobsAskedForOrTheDevice) {
    const auto seeking = [](bool maySeek) {
        StorageQueries queries;
        queries.readsMaySeek = [maySeek](const fs::path&, std::uint64_t) { return maySeek; };
        return queries;
    };
    const StorageQueries spinning = seeking(true);
    const StorageQueries solid = seeking(false);
    const std::size_t processors = std::min(parallelism(), mostVerificationReaders);
    const std::size_t automatic = processors < 2 ? 0 : processors;
    struct Case {
        std::size_t jobs;
        std::size_t groups;
        const StorageQueries* queries;
        std::size_t readers;
        bool readsMaySeek;
    };
    const Case cases[] = {
        {1, 1000, &solid, 0, false},          // one after another, on the calling thread
        {4, 1000, &spinning, 4, false},       // asked for: whatever the device
        {16, 1000, &solid, 16, false},        // more than the processors, when asked for
        {4, 2, &solid, 2, false},             // never more than the groups
        {4, 1, &solid, 1, false},             // asked for: a reader even for one group
        {0, 1, &solid, 0, false},             // nothing to share
        {0, 0, &solid, 0, false},             // nothing at all
        {0, 1000, &solid, automatic, false},  // the processors, up to eight
        {0, 1000, &spinning, automatic, automatic > 0},
    };
    for (const Case& c : cases) {
        const VerificationPlan plan = planVerification(c.jobs, c.groups, "/", 0, *c.queries);
        EXPECT_EQ(plan.readers, c.readers) << c.jobs << " jobs, " << c.groups << " groups";
        EXPECT_EQ(plan.readsMaySeek, c.readsMaySeek) << c.jobs << " jobs, " << c.groups;
    }
}

}  // namespace
}  // namespace orlinde::ChecksumListService
