#include <cerrno>
#include <string>
#include <unistd.h>

#include <QUuid>

#include "Cancellation.h"
#include "export/BufferedFileWriter.h"
#include "export/ExportSystemCalls.h"
#include "export/ManifestService.h"
#include "io/FileHandle.h"
#include "io/SystemError.h"

namespace orlinde::ManifestService {
namespace {

// A fresh private folder next to the destination, so that the final rename stays on one
// volume and never crosses into another file system. Removed (with anything left in it by
// a failure) when the export ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& destination) {
        std::filesystem::path parent = destination.parent_path();
        if (parent.empty()) {
            parent = ".";
        }
        std::string pattern = (parent / ".orlinde-export-XXXXXX").native();
        if (exportSystemCalls().makeFolder(pattern.data()) == nullptr) {
            throwSystemError();
        }
        path_ = pattern;
    }
    ~TemporaryFolder() { ::rmdir(path_.c_str()); }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The temporary file: removed on every failure, kept only once renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& folder)
        : path_(folder / QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()) {
        handle_ = FileHandle(exportSystemCalls().createFile(path_.c_str()));
        if (!handle_.isOpen()) {
            throw FileWriteError();
        }
    }
    ~TemporaryFile() {
        handle_.close();
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FileHandle& handle() { return handle_; }
    const std::filesystem::path& path() const { return path_; }
    void markRenamed() { renamed_ = true; }

private:
    std::filesystem::path path_;
    FileHandle handle_;
    bool renamed_ = false;
};

void atomicRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (from.empty() || to.empty()) {
        throw SystemError(EINVAL);
    }
    if (exportSystemCalls().rename(from.c_str(), to.c_str()) != 0) {
        throwSystemError();
    }
}

// Makes the rename itself durable. File systems that cannot synchronise a folder say EINVAL;
// there is nothing more to do on them.
void synchroniseFolderOf(const std::filesystem::path& destination) {
    std::filesystem::path parent = destination.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    FileHandle folder(exportSystemCalls().openFolder(parent.c_str()));
    if (!folder.isOpen()) {
        throwSystemError();
    }
    if (exportSystemCalls().synchroniseFolder(folder.descriptor()) != 0 && errno != EINVAL) {
        throwSystemError();
    }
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
    TemporaryFolder folder(destination);
    TemporaryFile file(folder.path());

    BufferedFileWriter writer(file.handle().descriptor());
    produce(writer);
    writer.flush();
    if (exportSystemCalls().synchroniseFile(file.handle().descriptor()) != 0) {
        throwSystemError();
    }
    // The descriptor is gone even when close fails, so it is never closed twice.
    if (exportSystemCalls().close(file.handle().release()) != 0 && errno != EINTR) {
        throwSystemError();
    }

    throwIfCancelled(stopToken);
    atomicRename(file.path(), destination);
    file.markRenamed();
    synchroniseFolderOf(destination);
}

}  // namespace orlinde::ManifestService
