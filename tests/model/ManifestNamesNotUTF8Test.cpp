/*
 * Writes files whose names come from a shared table of byte strings, lists them with their SHA-256
 * in a tagged checksum list, and runs that list through the model's manifest mode. Loading and
 * verifying both finish on the event loop, so each is waited for before the next step. The
 * resulting rows are then compared, in table order, with the raw bytes, the displayed text and the
 * texts that reached the fake clipboard.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "AwkwardNameTree.h"
#include "DisplayText.h"
#include "HashPipeline.h"
#include "ManifestRows.h"
#include "ModelTestSupport.h"
#include "TemporaryDirectory.h"

namespace orlinde::test {
namespace {

std::string sha256Of(const std::string& content) {
    HashPipeline pipeline({HashAlgorithm::sha256});
    pipeline.update({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    return pipeline.finalize().at(HashAlgorithm::sha256);
}

// The Manifest mode holds a listed name as its bytes, which verify the very file; a screen
// shows it with U+FFFD for each byte that is not UTF-8, and a copy of it is that text.
TEST(ManifestNamesNotUTF8, AreShownAndCopiedWithReplacementCharacters) {
    TemporaryDirectory folder;
    const std::filesystem::path root = folder / "root";
    std::filesystem::create_directory(root);
    std::string list;
    for (const NameNotUTF8& name : namesNotUTF8()) {
        // The content includes the name, so a row resolved to another file of the table would
        // produce a different digest and not match.
        writeFile(root / name.bytes, "content of " + name.bytes);
        std::string written;
        for (const char c : name.bytes) {
            written += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        // A line feed would split the entry in two, so it is written as a backslash and an n, and
        // the line then starts with a backslash to mark the escaping. A name of a, line feed, b
        // gives \SHA256 (a\nb) = and the digest.
        const bool escape = written != name.bytes;
        list += (escape ? "\\SHA256 (" : "SHA256 (") + written +
                ") = " + sha256Of("content of " + name.bytes) + "\n";
    }
    const std::filesystem::path listPath = folder / "names.sha256";
    writeFile(listPath, list);

    ModelFixture fixture;
    ManifestModel& mode = fixture.model->manifestMode();
    mode.loadList(listPath, root);
    ASSERT_TRUE(waitUntil([&] { return !mode.isLoading(); }));
    mode.verify();
    ASSERT_TRUE(waitUntil([&] { return !mode.isVerifying(); }));

    const std::vector<ManifestRow> rows = manifestRows(mode);
    // Fatal on a mismatch, because the loop below indexes both sequences with the same i.
    ASSERT_EQ(rows.size(), namesNotUTF8().size());
    std::vector<QString> shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NameNotUTF8& name = namesNotUTF8()[i];
        SCOPED_TRACE(name.shown);
        EXPECT_EQ(rows[i].entry.relativePath, name.bytes);
        EXPECT_EQ(rows[i].state.kind, ListEntryState::Kind::match);
        const QString text = displayText(rows[i].entry.relativePath);
        EXPECT_EQ(text,
                  QString::fromUtf8(name.shown.data(), static_cast<qsizetype>(name.shown.size())));
        mode.copyText(text);
        shown.push_back(text);
    }
    EXPECT_EQ(mode.matchedCount(), static_cast<std::int64_t>(rows.size()));
    EXPECT_EQ(fixture.panels.clipboardTexts, shown);
}

}  // namespace
}  // namespace orlinde::test
