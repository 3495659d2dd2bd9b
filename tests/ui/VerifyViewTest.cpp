/*
 * Tests the checksum verification screen, from enabling its buttons to showing and clearing a
 * result. Most tests set a file on the model, fill in the field and the algorithm menu, click
 * "verify" and wait for the model to stop verifying before they look at the result card. Real
 * files in a scratch folder give matches, mismatches and read errors, while one large sparse file
 * keeps a run going long enough to be stopped. The result view is also tested on its own with
 * ready-made results.
 */
#include <cstdlib>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"
#include "VerifyView.h"

namespace orlinde::test {
namespace {

// Opens the content in verify mode and names the parts these tests use most.
struct VerifyScreen : ScreenFixture<VerifyView> {
    VerifyScreen() : ScreenFixture(AppMode::verify) {}
    QLineEdit* field() const { return part<QLineEdit>("expectedHash"); }
    QComboBox* menu() const { return part<QComboBox>("algorithm"); }
    // Clicks the real button and waits for the model to finish, so the caller can read the result
    // straight away. False means that the wait gave up with the run still going, which is why
    // callers wrap it in ASSERT_TRUE.
    bool runVerification() const {
        part<QPushButton>("verify")->click();
        return waitUntil([&] { return !model().verifyMode().isVerifying(); });
    }
};

TEST(VerifyScreen, VerifyIsEnabledOnlyWithAFileAndANonBlankChecksum) {
    VerifyScreen screen;
    ScratchFiles files({16});
    EXPECT_EQ(fullText(screen.part("verifyPath")), QStringLiteral("No file selected"));
    EXPECT_EQ(textColor(screen.part("verifyPath")), foregroundColor(OLForegroundLevel::secondary));
    // With neither a file nor a checksum the button is off, and the parts that belong to a run or
    // a result are hidden.
    EXPECT_FALSE(screen.enabled("verify"));
    EXPECT_FALSE(screen.visible("cancel"));
    EXPECT_FALSE(screen.visible("progressRow"));
    EXPECT_FALSE(screen.visible("resultCard"));

    QTest::keyClicks(screen.field(), QStringLiteral("abc"));
    // "abc" is no valid checksum, but it is enough for the field's part: the button asks only for
    // text that is not blank, and the format is judged when the run starts.
    EXPECT_EQ(screen.model().verifyMode().expectedHash(), QStringLiteral("abc"));
    EXPECT_FALSE(screen.enabled("verify")) << "no file";

    screen.model().verifyMode().setFilePath(files.file(0));
    // fromStdString() takes the native path as it is, which needs a platform whose paths are
    // narrow strings.
    EXPECT_EQ(fullText(screen.part("verifyPath")), QString::fromStdString(files.file(0).native()));
    EXPECT_EQ(textColor(screen.part("verifyPath")), foregroundColor(OLForegroundLevel::primary));
    EXPECT_TRUE(screen.enabled("verify"));

    screen.field()->setText(QStringLiteral(" \t  "));
    EXPECT_FALSE(screen.enabled("verify")) << "only white space";

    // The menu offers Auto and then the catalog.
    QStringList entries;
    for (int row = 0; row < screen.menu()->count(); ++row) {
        entries << screen.menu()->itemText(row);
    }
    EXPECT_EQ(entries.join(QLatin1Char(',')),
              QStringLiteral("Auto,MD5,SHA-1,SHA-224,SHA-256,SHA-384,SHA-512,BLAKE3,CRC-32"));
    // Row 0 is Auto, so the algorithms start at row 1 and BLAKE3, seventh in the list above, is
    // row 7.
    screen.menu()->setCurrentIndex(7);
    EXPECT_EQ(screen.model().verifyMode().algorithmOverride(), HashAlgorithm::blake3);
    // Auto is stored as no override at all, not as an algorithm of its own.
    screen.menu()->setCurrentIndex(0);
    EXPECT_EQ(screen.model().verifyMode().algorithmOverride(), std::nullopt);

    // "Choose File…" asks the panel; a cancelled panel changes nothing.
    screen.part<QPushButton>("chooseFile")->click();
    EXPECT_EQ(screen.panels.panelsShown, 1);
    // The path set earlier must still be there after the panel returned without a choice.
    EXPECT_EQ(screen.model().verifyMode().filePath(), files.file(0));
}

// Builds the view directly from each result, with no model or file involved, so outcomes that are
// hard to bring about on disk are covered as well.
TEST(VerifyScreen, TheResultViewShowsEveryOutcome) {
    // The SHA-256 case uses this 32-digit text too: the view is expected to print a digest as
    // given, without checking its length.
    const QString digest = QStringLiteral("5891b5b522d5df086d0ff0b110fbd9d2");
    struct Case {
        VerificationResult result;
        const char* symbol;
        QColor color;
        QString text;
    };
    const Case cases[] = {
        {VerificationResult::match(HashAlgorithm::md5, digest), "checkmark.shield.fill",
         Theme::green(), QStringLiteral("Match — MD5: ") + digest},
        {VerificationResult::mismatch(HashAlgorithm::sha256, digest), "xmark.shield.fill",
         Theme::red(), QStringLiteral("Actual: ") + digest},
        {VerificationResult::error(QStringLiteral("No such file or directory")),
         "exclamationmark.triangle.fill", Theme::red(),
         QStringLiteral("No such file or directory")},
        {VerificationResult::invalidExpectedHash(), "exclamationmark.triangle.fill",
         Theme::orange(), QStringLiteral("Invalid or unsupported checksum format.")},
        {VerificationResult::ambiguousExpectedHash(), "exclamationmark.triangle", Theme::orange(),
         QStringLiteral("64-character digests can be SHA-256 or BLAKE3. Choose the algorithm "
                        "from the menu.")},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.symbol);
        // Owns the result view, which is deleted with it at the end of each round.
        QWidget parent;
        QWidget* view = VerifyView::resultView(expected.result, &parent);
        const auto* symbol = view->findChild<SymbolLabel*>(QStringLiteral("resultSymbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->symbol(), QString::fromLatin1(expected.symbol));
        EXPECT_EQ(symbol->color(), expected.color);
        const auto* text = view->findChild<QLabel*>(QStringLiteral("resultText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(fullText(text), expected.text);
        // A mismatch is split in two: the headline with the algorithm's name sits in the symbol
        // label, and resultText holds the actual digest. For the other outcomes resultText is the
        // message itself and takes the outcome's colour.
        if (expected.result.kind == VerificationResult::Kind::mismatch) {
            EXPECT_EQ(symbol->text(), QStringLiteral("Checksum mismatch (SHA-256)"));
        } else {
            EXPECT_EQ(textColor(text), expected.color);
        }
    }
}

TEST(VerifyScreen, RealFilesMatchAndMismatchAndEditsClearTheResult) {
    VerifyScreen screen;
    // No sizes are given, so this makes just the empty folder, and the test writes its own file
    // into it.
    ScratchFiles folder({});
    const std::filesystem::path file = folder.folder / "hello.txt";
    writeFile(file, "hello\n");
    // Computed from the same bytes as the file, so it is the digest a correct run must find.
    const QString digest = sha256Hex("hello\n");
    screen.model().verifyMode().setFilePath(file);

    // A bare 64-digit digest is ambiguous with Auto.
    screen.field()->setText(digest.toUpper());
    ASSERT_TRUE(screen.runVerification());
    ASSERT_TRUE(screen.visible("resultCard"));
    EXPECT_EQ(screen.model().verifyMode().result(), VerificationResult::ambiguousExpectedHash());

    // Choosing the algorithm clears the message; verifying then matches.
    screen.menu()->setCurrentIndex(screen.menu()->findText(QStringLiteral("SHA-256")));
    // Checked without waiting: the change of algorithm has to clear the old result at once, or the
    // card would show an answer to a different question.
    EXPECT_FALSE(screen.model().verifyMode().result().has_value());
    EXPECT_FALSE(screen.visible("resultCard"));
    ASSERT_TRUE(screen.runVerification());
    ASSERT_TRUE(screen.visible("resultCard"));
    // The field holds the digest in upper case and still matches, so the comparison ignores case.
    // The card shows the digest as computed, not as typed.
    EXPECT_EQ(fullText(screen.part("resultText")), QStringLiteral("Match — SHA-256: ") + digest);

    // Typing clears the result.
    QTest::keyClick(screen.field(), Qt::Key_Backspace);
    EXPECT_FALSE(screen.model().verifyMode().result().has_value());
    EXPECT_FALSE(screen.visible("resultCard"));

    // A full checksum line with another digest mismatches, showing the actual digest.
    const QString other = sha256Hex("other\n");
    // Back to Auto, so the algorithm has to come from the line's "SHA256" tag. The 64 digits alone
    // would be ambiguous, as seen above.
    screen.menu()->setCurrentIndex(0);
    screen.field()->setText(QStringLiteral("SHA256 (hello.txt) = ") + other);
    ASSERT_TRUE(screen.runVerification());
    // The result carries the digest computed from the file, not the one pasted into the field.
    EXPECT_EQ(screen.model().verifyMode().result(),
              VerificationResult::mismatch(HashAlgorithm::sha256, digest));
    EXPECT_EQ(fullText(screen.part("resultText")), QStringLiteral("Actual: ") + digest);

    // Text that is no checksum at all.
    screen.field()->setText(QStringLiteral("not a checksum"));
    ASSERT_TRUE(screen.runVerification());
    EXPECT_EQ(screen.model().verifyMode().result(), VerificationResult::invalidExpectedHash());

    // A file that has gone is reported in the card, not as an alert.
    std::filesystem::remove(file);
    screen.field()->setText(digest);
    // The algorithm is chosen explicitly because the bare digest would otherwise end as ambiguous,
    // and the missing file would never be noticed.
    screen.menu()->setCurrentIndex(screen.menu()->findText(QStringLiteral("SHA-256")));
    ASSERT_TRUE(screen.runVerification());
    ASSERT_TRUE(screen.model().verifyMode().result().has_value());
    // Only the kind is compared, since the wording of the error may differ between systems. The
    // card is then checked against whatever text the result holds.
    EXPECT_EQ(screen.model().verifyMode().result()->kind, VerificationResult::Kind::error);
    EXPECT_EQ(fullText(screen.part("resultText")), screen.model().verifyMode().result()->text);
    EXPECT_FALSE(screen.model().errorMessage().has_value());
}

TEST(VerifyScreen, ALineForAnotherNameIsNotedAndTheDigestCopiesWithFeedback) {
    VerifyScreen screen;
    ScratchFiles folder({});
    const std::filesystem::path file = folder.folder / "hello.txt";
    writeFile(file, "hello\n");
    const QString digest = sha256Hex("hello\n");
    screen.model().verifyMode().setFilePath(file);
    struct Case {
        QString pasted;
        QString note;  // empty: none shown
    };
    // The first line names the chosen file and gets no note. The other two name x.iso, once with
    // the right digest and once with a wrong one, so the note depends on the name alone and not on
    // the outcome.
    const Case cases[] = {
        {QStringLiteral("SHA256 (hello.txt) = ") + digest, {}},
        {QStringLiteral("SHA256 (x.iso) = ") + digest, QStringLiteral("The line names x.iso")},
        {QStringLiteral("SHA256 (x.iso) = ") + sha256Hex("other\n"),
         QStringLiteral("The line names x.iso")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        screen.field()->setText(c.pasted);
        ASSERT_TRUE(screen.runVerification());
        ASSERT_TRUE(screen.visible("resultCard"));
        // The label need not exist when there is nothing to note, so a null pointer counts as an
        // empty note.
        const auto* note = screen.view()->findChild<QLabel*>(QStringLiteral("namedFile"));
        EXPECT_EQ(note ? note->text() : QString(), c.note);
    }

    // Match or mismatch, the computed digest can be copied, and the button says so.
    auto* copy = screen.part<QToolButton>("copyDigest");
    ASSERT_NE(copy, nullptr);
    // Kept to recognise the moment when the button returns to its usual text.
    const QString help = copy->toolTip();
    EXPECT_EQ(help, QStringLiteral("Copy SHA-256"));
    copy->click();
    // The last round was a mismatch, so this also proves that the file's own digest is copied and
    // not the pasted one. Comparing the whole list shows that there was exactly one copy.
    EXPECT_EQ(screen.panels.clipboardTexts, std::vector<QString>{digest});
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitUntil([&] { return copy->toolTip() == help; }));
}

TEST(VerifyScreen, CancelReplacesVerifyWhileRunningAndAnEditStopsTheRun) {
    VerifyScreen screen;
    // 1u << 31 is 2147483648 bytes, or 2 GiB, enough work for the run to be caught in progress.
    // The shift is unsigned because the value does not fit a 32-bit int, and the file is sparse so
    // that no data has to be written.
    ScratchFiles large({1u << 31}, true);
    screen.model().verifyMode().setFilePath(large.file(0));
    screen.menu()->setCurrentIndex(screen.menu()->findText(QStringLiteral("SHA-512")));
    // A SHA-512 digest has 128 hex digits, so this is well formed and the run goes on to read the
    // file.
    screen.field()->setText(QString(128, QLatin1Char('0')));
    screen.part<QPushButton>("verify")->click();
    // No events are processed since the click, so the click itself must put the model into the
    // verifying state.
    ASSERT_TRUE(screen.model().verifyMode().isVerifying());
    EXPECT_TRUE(screen.visible("cancel"));
    EXPECT_FALSE(screen.visible("verify"));
    EXPECT_TRUE(screen.visible("progressRow"));
    EXPECT_FALSE(screen.enabled("chooseFile"));
    // Progress above zero means that hashing is under way, so the edit below interrupts real work
    // and not a run that is still waiting to start.
    ASSERT_TRUE(waitUntil([&] { return screen.model().verifyMode().progress() > 0; }));

    QTest::keyClick(screen.field(), Qt::Key_Backspace);
    // The run does not have to end within the key click, so its end is waited for before the
    // widgets are checked.
    ASSERT_TRUE(waitUntil([&] { return !screen.model().verifyMode().isVerifying(); }));
    EXPECT_FALSE(screen.visible("progressRow"));
    // A stopped run leaves no card, since a result for the old text would no longer belong to what
    // the field holds.
    EXPECT_FALSE(screen.visible("resultCard"));
    EXPECT_TRUE(screen.visible("verify"));
    EXPECT_TRUE(screen.enabled("chooseFile"));

    // "Cancel" stops a run the same way.
    screen.field()->setText(QString(128, QLatin1Char('0')));
    // The backspace left 127 digits, so the field was filled with 128 again before this second
    // run.
    screen.part<QPushButton>("verify")->click();
    ASSERT_TRUE(screen.model().verifyMode().isVerifying());
    screen.part<QPushButton>("cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen.model().verifyMode().isVerifying(); }));
    // Cancelling is not an outcome: it leaves neither a result in the card nor an error message in
    // the model.
    EXPECT_FALSE(screen.model().verifyMode().result().has_value());
    EXPECT_FALSE(screen.visible("resultCard"));
    EXPECT_FALSE(screen.model().errorMessage().has_value());
}

}  // namespace
}  // namespace orlinde::test
