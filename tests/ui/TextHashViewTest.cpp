/*
 * Drives the text hashing screen through its real widgets and checks both what the labels show and
 * what the text mode model holds. Text goes in by key clicks, pasting, setPlainText or the model
 * itself. The digests arrive later, so tests that read them first wait until the model has a full
 * set or a label shows the expected value. The TextScreen fixture switches the shown content to
 * text mode and finds widgets by object name, which makes those names part of what is tested.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "Kit.h"
#include "TextHashView.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

// The default locale is process-wide, so it is set for one test and put back afterwards. It is set
// before the mode switch, so numbers formatted while the screen comes up already use US grouping.
// The destructor body runs before the base class tears the content down.
struct TextScreen : ContentFixture {
    TextScreen() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        model().setMode(AppMode::text);
    }
    ~TextScreen() { QLocale::setDefault(QLocale::c()); }
    QPlainTextEdit* editor() const { return find<QPlainTextEdit>(QStringLiteral("editor")); }
    QPushButton* clear() const { return find<QPushButton>(QStringLiteral("clear")); }
    QString byteCount() const { return find<QLabel>(QStringLiteral("byteCount"))->text(); }
    QString digest(const char* algorithm) const {
        // Reads fullText() rather than text(), because text() may hold line breaks put in to fit
        // the label's width.
        return find<OLSelectableText>(QStringLiteral("digest.") + QString::fromLatin1(algorithm))
            ->fullText();
    }
    // isVisible() is true only if every ancestor is shown too, so this relies on the fixture
    // having shown the content.
    bool hasCopy(const char* algorithm) const {
        return find<QToolButton>(QStringLiteral("copy.") + QString::fromLatin1(algorithm))
            ->isVisible();
    }
    // The set counts as complete once there is one hash per algorithm. An edit drops the old
    // hashes, so the size falls below caseCount until the new ones are in.
    bool showsDigests() { return model().textMode().hashes().size() == HashAlgorithm::caseCount; }
};

TEST(TextScreen, HashesWhenShownOnEveryEditAndAfterClear) {
    TextScreen screen;
    // Shown with an empty text: the digests of empty input, and "Clear" is off.
    EXPECT_EQ(screen.byteCount(), QStringLiteral("0 UTF-8 bytes"));
    EXPECT_FALSE(screen.clear()->isEnabled());
    // An ASSERT, because the digest checks that follow mean nothing while the rows are still
    // without digests.
    ASSERT_TRUE(waitUntil([&] { return screen.showsDigests(); }));
    EXPECT_EQ(screen.digest("MD5"), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(screen.hasCopy("MD5"));

    QTest::keyClicks(screen.editor(), QStringLiteral("abc"));
    EXPECT_EQ(screen.model().textMode().input(), QStringLiteral("abc"));
    EXPECT_TRUE(screen.clear()->isEnabled());
    // Waits for the value itself and not just for a full set: digests of "a" or "ab", should they
    // turn up between key clicks, cannot end the wait early.
    ASSERT_TRUE(waitUntil([&] {
        return screen.digest("MD5") == QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    }));
    EXPECT_EQ(screen.digest("SHA-256"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(screen.byteCount(), QStringLiteral("3 UTF-8 bytes"));

    // The copy button copies its row's digest and says so for a moment.
    auto* copy = screen.find<QToolButton>(QStringLiteral("copy.CRC-32"));
    copy->click();
    // The fake panels record each copied text, so back() is the one from this click. 352441c2 is
    // the CRC-32 of "abc".
    EXPECT_EQ(screen.panels.clipboardTexts.back(), QStringLiteral("352441c2"));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitUntil([&] { return copy->toolTip() == QStringLiteral("Copy CRC-32"); }));

    screen.clear()->click();
    EXPECT_TRUE(screen.editor()->toPlainText().isEmpty());
    EXPECT_FALSE(screen.clear()->isEnabled());
    // Clearing hashes again instead of leaving the rows blank: the MD5 of empty input comes back.
    ASSERT_TRUE(waitUntil([&] {
        return screen.digest("MD5") == QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    }));
}

// Pasting inserts the clipboard's text at the caret; rich text arrives as its plain text.
TEST(TextScreen, PasteInsertsTheClipboardsTextAtTheCaret) {
    TextScreen screen;
    QTest::keyClicks(screen.editor(), QStringLiteral("ab"));
    // The clipboard takes ownership of the mime data in setMimeData(), so it is not deleted here.
    // It offers HTML and plain text together, and the input must gain "xy" without any tags.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>x</b>y"));
    rich->setText(QStringLiteral("xy"));
    QGuiApplication::clipboard()->setMimeData(rich);
    QTest::keySequence(screen.editor(), QKeySequence::Paste);
    EXPECT_EQ(screen.model().textMode().input(), QStringLiteral("abxy"));
    // Here the paste() slot is called directly instead of through the key sequence. The tab must
    // arrive as a character and not move the focus or turn into spaces.
    QGuiApplication::clipboard()->setText(QStringLiteral("\t1"));
    screen.editor()->paste();
    EXPECT_EQ(screen.model().textMode().input(), QStringLiteral("abxy\t1"));
}

TEST(TextScreen, EveryDigestIsShownWholeAtTheWindowsUsualSize) {
    TextScreen screen;
    screen.content->resize(1000, 680);
    screen.content->show();
    ASSERT_TRUE(waitUntil([&] { return screen.showsDigests(); }));
    // Lets pending layout and resize events run once the digests are in, since the checks below
    // measure real widget sizes.
    QCoreApplication::processEvents();
    for (HashAlgorithm algorithm : HashAlgorithm::allCases()) {
        // The length is passed along, so the conversion does not depend on a terminating null
        // after rawValue().
        const QString name = QString::fromLatin1(
            algorithm.rawValue().data(), static_cast<qsizetype>(algorithm.rawValue().size()));
        SCOPED_TRACE(name.toStdString());
        const auto* digest = screen.find<OLSelectableText>(QStringLiteral("digest.") + name);
        ASSERT_NE(digest, nullptr);
        // No character is left out, and every shown line fits the label.
        const QStringList lines = digest->text().split(QLatin1Char('\n'));
        // Joining the lines without a separator must give back the full digest, which proves that
        // line breaks are the only thing added.
        EXPECT_EQ(lines.join(QString()), digest->fullText());
        for (const QString& line : lines) {
            EXPECT_LE(digest->fontMetrics().horizontalAdvance(line),
                      digest->contentsRect().width());
        }
        // A label lower than its heightForWidth() would cut off the last lines even though each
        // line fits in width.
        EXPECT_GE(digest->height(), digest->heightForWidth(digest->width()));
        EXPECT_TRUE(screen.find<QToolButton>(QStringLiteral("copy.") + name)->isVisible());
    }
    // The longest digest needs more than one line here.
    EXPECT_GT(screen.find<OLSelectableText>(QStringLiteral("digest.SHA-512"))
                  ->text()
                  .count(QLatin1Char('\n')),
              0);
}

TEST(TextScreen, RowsWithoutADigestShowADashAndNoCopyButton) {
    TextScreen screen;
    // Goes straight to the model, and no events are processed before the checks, so the new hashes
    // cannot have been delivered yet.
    screen.model().textMode().setInput(
        QStringLiteral("x"));  // the digests are dropped until hashed
    EXPECT_EQ(screen.digest("BLAKE3"), QStringLiteral("—"));
    EXPECT_FALSE(screen.hasCopy("BLAKE3"));
}

TEST(TextScreen, TheByteCountIsInUTF8BytesWithTheLocaleGrouping) {
    TextScreen screen;
    // "é" takes 2 bytes in UTF-8 and the emoji 4, giving 6. The same text is 3 UTF-16 units in a
    // QString, so counting its size() would fail here.
    screen.editor()->setPlainText(QStringLiteral("é") + QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(screen.byteCount(), QStringLiteral("6 UTF-8 bytes"));
    // 1024 is large enough to need a group separator, which is a comma in the fixture's US locale.
    screen.editor()->setPlainText(QString(1024, QLatin1Char('a')));
    EXPECT_EQ(screen.byteCount(), QStringLiteral("1,024 UTF-8 bytes"));
}

TEST(TextScreen, LeavingCancelsTheHashingAndComingBackShowsTheTextsDigests) {
    TextScreen screen;
    screen.editor()->setPlainText(QStringLiteral("kept"));
    screen.model().setMode(AppMode::verify);  // left before the quiet time is over
    // Long enough for a hashing run that was not cancelled to deliver its result, so empty hashes
    // afterwards mean that leaving the screen stopped it.
    processEventsFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(screen.model().textMode().hashes().empty());

    screen.model().setMode(AppMode::text);
    EXPECT_EQ(screen.editor()->toPlainText(), QStringLiteral("kept"));
    // Nothing is edited after coming back, so the return to text mode alone has to start the
    // hashing.
    ASSERT_TRUE(waitUntil([&] { return screen.showsDigests(); }));
    EXPECT_EQ(screen.digest("SHA-1"), QStringLiteral("1e61fe1e47593d783345ac78ef213cc0446fd78c"));
}

}  // namespace
}  // namespace orlinde::test
