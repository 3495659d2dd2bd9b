#include <array>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <unistd.h>

#include "Cancellation.h"
#include "export/BufferedFileWriter.h"
#include "export/ExportSystemCalls.h"
#include "export/ListExport.h"
#include "export/OutputDestination.h"
#include "io/FileHandle.h"
#include "io/SystemError.h"

namespace orlinde::ListExport {
namespace {

// A fresh private folder inside the destination's folder, so that the final rename stays in
// one folder of one file system. Removed (with anything left in it by a failure) when the
// export ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(int parent) : parent_(parent) {
        static constexpr std::string_view letters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        thread_local std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0;; ++attempt) {
            name_ = ".orlinde-export-";
            for (int i = 0; i < 6; ++i) {
                name_ += letters[random() % letters.size()];
            }
            if (exportSystemCalls().makeFolder(parent_, name_.c_str()) == 0) {
                break;
            }
            if (errno != EEXIST || attempt == 100) {
                throwSystemError();
            }
        }
        descriptor_ =
            ::openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor_ < 0) {
            const int error = errno;
            ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
            throw SystemError(error);
        }
    }
    ~TemporaryFolder() {
        ::close(descriptor_);
        ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    int descriptor() const { return descriptor_; }

private:
    int parent_;
    std::string name_;
    int descriptor_ = -1;
};

// A random (version 4) UUID in its usual text form: 36 characters, lower-case hex.
std::string randomUuidText() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError();
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0FU) | 0x40U);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3FU) | 0x80U);
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0FU];
    }
    return text;
}

// The temporary file: removed on every failure, kept only once renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(int folder) : folder_(folder), name_(randomUuidText()) {
        handle_ = FileHandle(exportSystemCalls().createFile(folder_, name_.c_str()));
        if (!handle_.isOpen()) {
            throw FileWriteError();
        }
    }
    ~TemporaryFile() {
        handle_.close();
        if (!renamed_) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FileHandle& handle() { return handle_; }
    const std::string& name() const { return name_; }
    void markRenamed() { renamed_ = true; }

private:
    int folder_;
    std::string name_;
    FileHandle handle_;
    bool renamed_ = false;
};

// Closes a descriptor that has been written, reporting what close reports. The descriptor
// is gone even when close fails, so it is never closed twice.
void closeWritten(FileHandle& handle) {
    if (exportSystemCalls().close(handle.release()) != 0 && errno != EINTR) {
        throwSystemError();
    }
}

void replace(OutputDestination& destination,
             const std::function<void(BufferedFileWriter& writer)>& produce,
             const std::stop_token& stopToken) {
    const int parent = destination.folder.descriptor();
    TemporaryFolder folder(parent);
    TemporaryFile file(folder.descriptor());
    if (destination.permissions &&
        exportSystemCalls().setMode(file.handle().descriptor(), *destination.permissions) != 0) {
        throwSystemError();
    }

    BufferedFileWriter writer(file.handle().descriptor());
    produce(writer);
    writer.flush();
    if (exportSystemCalls().synchroniseFile(file.handle().descriptor()) != 0) {
        throwSystemError();
    }
    closeWritten(file.handle());

    throwIfCancelled(stopToken);
    if (exportSystemCalls().rename(folder.descriptor(), file.name().c_str(), parent,
                                   destination.name.c_str()) != 0) {
        throwSystemError();
    }
    file.markRenamed();
    // Makes the rename itself durable. File systems that cannot synchronise a folder say
    // EINVAL; there is nothing more to do on them.
    if (exportSystemCalls().synchroniseFolder(parent) != 0 && errno != EINVAL) {
        throwSystemError();
    }
}

// What is written through cannot be taken back: the stream receives the content as it is
// produced and stays what it is.
void writeThrough(OutputDestination& destination,
                  const std::function<void(BufferedFileWriter& writer)>& produce,
                  const std::stop_token& stopToken) {
    BufferedFileWriter writer(destination.stream.descriptor(), stopToken);
    produce(writer);
    writer.flush();
    closeWritten(destination.stream);
}

}  // namespace

void write(const std::vector<HashService::FileHashResult>& results, Format format,
           const std::filesystem::path& destination, std::stop_token stopToken,
           const ExportProgress& progress) {
    write(results, format, ListOptions{}, destination, stopToken, progress);
}

void write(const std::vector<HashService::FileHashResult>& results, Format format,
           const ListOptions& options, const std::filesystem::path& destination,
           std::stop_token stopToken, const ExportProgress& progress) {
    throwIfCancelled(stopToken);
    // Refused before the temporary folder exists: nothing at all is written.
    requireWritableList(results, format, options);
    writeAtomically(
        destination,
        [&](BufferedFileWriter& writer) {
            writeContents(results, format, options, writer, stopToken, progress);
        },
        stopToken);
}

void writeAtomically(const std::filesystem::path& destination,
                     const std::function<void(BufferedFileWriter& writer)>& produce,
                     std::stop_token stopToken) {
    throwIfCancelled(stopToken);
    OutputDestination opened = openOutputDestination(destination, stopToken);
    if (opened.kind == OutputDestination::Kind::stream) {
        writeThrough(opened, produce, stopToken);
    } else {
        replace(opened, produce, stopToken);
    }
}

}  // namespace orlinde::ListExport
