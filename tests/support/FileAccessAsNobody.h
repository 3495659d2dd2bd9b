#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace orlinde::test {

// While it lives, the thread that made it, and every thread that thread starts meanwhile,
// is checked as the user nobody when it opens a file; when the tests run as root, that is
// what makes a folder with no permissions unreadable. For a window that paints, where
// reportWithoutPrivileges cannot serve: a forked child lacks the threads Qt painted with
// in the parent and waits on them for ever. The file-system ids are a thread's own, so the
// process as a whole stays root.
class FileAccessAsNobody {
public:
    FileAccessAsNobody() {
        if (dropped_) {
            ::setfsgid(nobody);
            ::setfsuid(nobody);
        }
    }
    ~FileAccessAsNobody() {
        if (dropped_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

private:
    static constexpr unsigned nobody = 65534;
    const bool dropped_ = ::geteuid() == 0;
};

}  // namespace orlinde::test
