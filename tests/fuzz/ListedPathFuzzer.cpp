// Resolving listed paths inside a root folder that holds symbolic links of every kind: to
// files and folders inside, to the outside (relative and absolute), to a sibling whose name
// starts with the root's, to the root itself and its parent, in cycles, and dangling ones.
//
// Whatever the path, a resolved location must lie strictly inside the root, by the result's
// text and by where the kernel itself leads; resolving must be deterministic; and a path that
// the kernel can open beneath the root (openat2 with RESOLVE_BENEATH, no ".." in it) must
// resolve to that very file.
//
// Input: one header byte, then the path. Header bits 0-1 choose how the root is given (as is,
// with a trailing "/", through a link to it, with "." and ".." inside); the path is its bytes,
// ill-formed UTF-8 and all, or with bit 2 set, UTF-16 code units read as fuzz::bytesOfUnits
// reads them; bit 3 calls resolveContained directly instead of resolve.
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <variant>

#include "FuzzSupport.h"
#include "checksumlist/ChecksumList.h"
#include "checksumlist/ListedPaths.h"
#include "io/StandardizedPath.h"

namespace {

using namespace orlinde;
using namespace orlinde::ChecksumListService;
namespace fs = std::filesystem;
using PathCode = ListedPathError::Code;

std::string realPathOf(const fs::path& path) {
    char buffer[PATH_MAX];
    FUZZ_CHECK(::realpath(path.c_str(), buffer) != nullptr);
    return buffer;
}

void makeLink(const std::string& target, const fs::path& link) {
    FUZZ_CHECK(::symlink(target.c_str(), link.c_str()) == 0);
}

void makeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
}

struct Tree {
    fuzz::ScratchFolder scratch;
    std::string top;   // the scratch folder, links resolved
    std::string root;  // top/root, links resolved
    std::array<fs::path, 4> rootSpellings;
    int rootDescriptor = -1;

    Tree() {
        top = realPathOf(scratch.path());
        root = top + "/root";
        const fs::path r(root);
        fs::create_directories(r / "dir" / "sub");
        fs::create_directories(r / "win" / "dir");
        fs::create_directories(fs::path(top) / "outside");
        fs::create_directories(fs::path(top) / "root2");
        makeFile(r / "a.txt");
        makeFile(r / "dir" / "file.txt");
        makeFile(r / "dir" / "sub" / "deep.bin");
        makeFile(r / "win" / "dir" / "x.bin");
        makeFile(r / "back\\slash");
        makeFile(r / "sp ace.bin");
        makeFile(r / "caf\xe9.txt");  // a name that is not UTF-8
        makeFile(fs::path(top) / "outside" / "secret");
        makeFile(fs::path(top) / "root2" / "x");

        makeLink("dir", r / "in-link");
        makeLink(root + "/dir", r / "in-abs");
        makeLink("a.txt", r / "file-link");
        makeLink("in-link/sub", r / "chain");
        makeLink("../outside", r / "out-link");
        makeLink(top + "/outside", r / "out-abs");
        makeLink("../outside/secret", r / "out-file");
        makeLink("../root2", r / "sibling");
        makeLink("../outside/../root/a.txt", r / "out-and-back");
        makeLink("loop2", r / "loop1");
        makeLink("loop1", r / "loop2");
        makeLink("self", r / "self");
        makeLink("missing", r / "dangling");
        makeLink("../outside/missing", r / "dangling-out");
        makeLink("missing/../../outside", r / "dangling-up");
        makeLink("..", r / "up");
        makeLink(".", r / "dot");
        makeLink("/", r / "slash");
        makeLink("a.txt/x", r / "through-file");
        makeLink("../..", r / "dir" / "back");
        makeLink("..", r / "dir" / "parent");
        makeLink("../a.txt", r / "dir" / "rel-in");
        makeLink("../../outside/secret", r / "dir" / "sub" / "out");
        makeLink("root", fs::path(top) / "root-link");

        rootSpellings = {fs::path(root), fs::path(root + "/"), fs::path(top + "/root-link"),
                         fs::path(top + "/./root/../root")};
        rootDescriptor = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        FUZZ_CHECK(rootDescriptor >= 0);
    }
    ~Tree() { ::close(rootDescriptor); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

using Resolution = std::variant<fs::path, PathCode>;

template <typename Resolve>
Resolution resolutionOf(Resolve&& resolveIt) {
    try {
        return resolveIt();
    } catch (const ListedPathError& error) {
        return error.code();
    }
}

bool isStrictlyInside(const std::string& location, const std::string& root) {
    return location.size() > root.size() + 1 && location.starts_with(root) &&
           location[root.size()] == '/';
}

// Where the kernel leads: the real path of whatever the location names now, if anything.
std::optional<std::string> kernelTarget(const fs::path& location) {
    char buffer[PATH_MAX];
    if (::realpath(location.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

void checkResolved(const Tree& tree, const fs::path& resolved) {
    const std::string& text = resolved.native();
    FUZZ_CHECK(isStrictlyInside(text, tree.root));
    FUZZ_CHECK(standardized(resolved).native() == text);
    // Neither the location nor the folder that holds it leads the kernel outside.
    if (const auto target = kernelTarget(resolved)) {
        FUZZ_CHECK(isStrictlyInside(*target, tree.root));
    }
    if (const auto parent = kernelTarget(resolved.parent_path())) {
        FUZZ_CHECK(*parent == tree.root || isStrictlyInside(*parent, tree.root));
    }
}

bool hasParentComponent(const std::string& path) {
    for (const std::string& part : pathComponents(path)) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

// The kernel's own resolution beneath the root: a descriptor only if it never left the root.
int openBeneath(const Tree& tree, const std::string& relative) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(
        ::syscall(SYS_openat2, tree.rootDescriptor, relative.c_str(), &how, sizeof how));
}

void checkAgainstKernel(const Tree& tree, const std::string& text, const Resolution& resolution) {
    if (text.empty() || text.find('\0') != std::string::npos || text.starts_with('/') ||
        hasParentComponent(text)) {
        return;  // ".." that resolve applies lexically first
    }
    const int fd = openBeneath(tree, text);
    if (fd < 0) {
        return;
    }
    struct stat opened {};
    const bool examined = ::fstat(fd, &opened) == 0;
    ::close(fd);
    FUZZ_CHECK(examined);
    if (S_ISDIR(opened.st_mode) && opened.st_ino == [&] {
            struct stat rootStatus {};
            FUZZ_CHECK(::stat(tree.root.c_str(), &rootStatus) == 0);
            return rootStatus.st_ino;
        }()) {
        return;  // the root itself ("dot", "dir/parent") is never a valid target
    }
    const fs::path* resolved = std::get_if<fs::path>(&resolution);
    FUZZ_CHECK(resolved != nullptr);
    struct stat found {};
    FUZZ_CHECK(::stat(resolved->c_str(), &found) == 0);
    FUZZ_CHECK(found.st_dev == opened.st_dev && found.st_ino == opened.st_ino);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree;
    if (size == 0) {
        return 0;
    }
    const unsigned header = data[0];
    const fs::path& root = tree.rootSpellings[header & 0x03u];
    const bool direct = (header & 0x08u) != 0;

    const std::string relative =
        (header & 0x04u) != 0 ? fuzz::bytesOfUnits(data + 1, size - 1)
                              : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto resolveOnce = [&] {
        return resolutionOf([&] {
            return direct ? resolveContained(relative, fs::path(tree.root))
                          : resolve(relative, root);
        });
    };
    const Resolution resolution = resolveOnce();
    FUZZ_CHECK(resolution == resolveOnce());

    if (const fs::path* resolved = std::get_if<fs::path>(&resolution)) {
        checkResolved(tree, *resolved);
    } else {
        const PathCode code = std::get<PathCode>(resolution);
        FUZZ_CHECK(code == PathCode::emptyPath || code == PathCode::invalidPath ||
                   code == PathCode::absolutePath || code == PathCode::outsideRoot ||
                   code == PathCode::rootFolderItself);
        if (!direct) {
            FUZZ_CHECK((code == PathCode::emptyPath) == relative.empty());
        }
        if (relative.find('\0') != std::string::npos) {
            FUZZ_CHECK(code == PathCode::invalidPath);
        }
    }
    if (!direct) {
        checkAgainstKernel(tree, relative, resolution);
    }
    return 0;
}
