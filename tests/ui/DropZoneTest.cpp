/*
 * Checks how dropped URIs become file paths, first by parsing single URIs, then by passing whole
 * QMimeData payloads through droppedLocations and filteredFilePaths. Decoded paths are compared as
 * std::filesystem::path, so a byte that is no valid text still counts. The payload tests pin the
 * order of the results and the plain-text route.
 */
#include <QMimeData>
#include <gtest/gtest.h>

#include "DropZone.h"

namespace orlinde::test {
namespace {

// Goes through std::string, not QString, so bytes such as 0xFF 0xFE reach the path without any
// text decoding.
std::filesystem::path bytesPath(const char* bytes) {
    return std::filesystem::path(std::string(bytes));
}

TEST(DroppedURIs, FileURIsDecodeToTheExactBytesAndOtherLocationsAreNotFiles) {
    const struct {
        const char* uri;
        bool isFile;
        bool isDirectory;
        const char* path;
    } cases[] = {
        {"file:///tmp/a%20b.txt", true, false, "/tmp/a b.txt"},
        {"file:///tmp/caf%C3%A9", true, false, "/tmp/caf\xC3\xA9"},
        {"file:///tmp/%FF%FEname", true, false, "/tmp/\xFF\xFEname"},  // not UTF-8
        {"file:///tmp/100%25%23%3F", true, false, "/tmp/100%#?"},
        {"FILE://localhost/srv/data", true, false, "/srv/data"},
        {"file:/etc/hosts", true, false, "/etc/hosts"},
        {"file:///tmp/folder/", true, true, "/tmp/folder/"},
        {"file://fileserver/share/x", false, false, ""},
        {"https://example.org/file.iso", false, false, ""},
        {"relative/path", false, false, ""},
    };
    for (const auto& c : cases) {
        const DroppedLocation location = parseDroppedURI(QByteArrayView(c.uri));
        EXPECT_EQ(location.isFile, c.isFile) << c.uri;
        if (c.isFile) {
            // Checked for files alone: in the other rows the table's directory flag and empty path
            // are fillers, not expectations.
            EXPECT_EQ(location.hasDirectoryPath, c.isDirectory) << c.uri;
            EXPECT_EQ(location.path, bytesPath(c.path)) << c.uri;
        }
    }
}

TEST(DroppedURIs, TheFilterKeepsFilesAndFoldersInOrderAndDropsWebAddresses) {
    QMimeData data;
    // Of the eight lines, the comment, the web address and the file on another host yield nothing,
    // which leaves five paths in their original order.
    data.setData(QStringLiteral("text/uri-list"),
                 "# comment\r\nfile:///b/two\r\nfile:///a/folder/\r\nhttps://example.org/\r\n"
                 "file:///a/one\r\nfile:///a/other//\r\nfile:///\r\nfile://server/x\r\n");
    // Folders pass too, without their trailing separators; the root stays "/".
    EXPECT_EQ(
        filteredFilePaths(droppedLocations(data)),
        (std::vector<std::filesystem::path>{"/b/two", "/a/folder", "/a/one", "/a/other", "/"}));
    EXPECT_TRUE(filteredFilePaths({}).empty());
}

TEST(DroppedURIs, AFileURIInPlainTextStillYieldsTheFile) {
    QMimeData data;
    data.setText(QStringLiteral("file:///home/user/notes.txt"));
    EXPECT_EQ(filteredFilePaths(droppedLocations(data)),
              (std::vector<std::filesystem::path>{"/home/user/notes.txt"}));
}

}  // namespace
}  // namespace orlinde::test
