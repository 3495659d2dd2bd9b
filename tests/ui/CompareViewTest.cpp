/*
 * Checks the screen that compares two files, from its buttons down to the texts of the result
 * card. CompareScreen drives the widgets by object name while the tests set the paths on the model
 * behind them. A comparison goes on after the click that starts it, so the tests wait through the
 * event loop before they read the outcome. One test cancels a long comparison, one builds the
 * result view straight from result values, and one compares small real files.
 */
#include <cstdlib>

#include <QPushButton>
#include <gtest/gtest.h>

#include "AppViewModel.h"
#include "CompareView.h"
#include "ScreenTestSupport.h"
#include "UiTestSupport.h"

namespace orlinde::test {
namespace {

namespace comparison = HashService::comparison;

struct CompareScreen : ScreenFixture<CompareView> {
    CompareScreen() : ScreenFixture(AppMode::compare) {}
    // An empty string while the result card is hidden, otherwise heading and detail joined, as in
    // "Files are identical|Compared 10 bytes byte-for-byte."
    QString shownResult() const {
        if (!visible("resultCard")) {
            return {};
        }
        return fullText(part("resultHeading")) + QLatin1Char('|') + fullText(part("resultDetail"));
    }
    // Both paths must be set first: a click on a disabled button does nothing, and the wait would
    // then succeed at once. True means only that the comparison ended, also when it ended in an
    // error.
    bool runComparison() const {
        part<QPushButton>("compare")->click();
        return waitUntil([&] { return !model().compareMode().isComparing(); });
    }
};

TEST(CompareScreen, CompareNeedsBothFilesAndCancelReplacesItWhileRunning) {
    CompareScreen screen;
    AppViewModel& model = screen.model();
    // Each size is 2,147,483,648, large enough that the comparison is still going when the test
    // looks at it and cancels.
    ScratchFiles large({1u << 31, 1u << 31}, true);
    for (const char* row : {"firstPath", "secondPath"}) {
        EXPECT_EQ(fullText(screen.part(row)), QStringLiteral("No file selected"));
        EXPECT_EQ(textColor(screen.part(row)), foregroundColor(OLForegroundLevel::secondary));
    }
    EXPECT_FALSE(screen.enabled("compare"));
    EXPECT_FALSE(screen.visible("cancel"));

    model.compareMode().setFirstPath(large.file(0));
    EXPECT_EQ(fullText(screen.part("firstPath")), QString::fromStdString(large.file(0).native()));
    EXPECT_EQ(textColor(screen.part("firstPath")), foregroundColor(OLForegroundLevel::primary));
    EXPECT_FALSE(screen.enabled("compare")) << "one file";
    model.compareMode().setSecondPath(large.file(1));
    EXPECT_TRUE(screen.enabled("compare"));

    // The panels' queues are empty, so both answer as cancelled. The paths set above must survive
    // that, or the click on compare below would start nothing.
    screen.part<QPushButton>("firstChoose")->click();
    screen.part<QPushButton>("secondChoose")->click();
    EXPECT_EQ(screen.panels.panelsShown, 2);

    screen.part<QPushButton>("compare")->click();
    ASSERT_TRUE(model.compareMode().isComparing());
    EXPECT_TRUE(screen.visible("progressRow"));
    EXPECT_TRUE(screen.visible("cancel"));
    EXPECT_FALSE(screen.visible("compare"));
    EXPECT_FALSE(screen.enabled("firstChoose"));
    EXPECT_FALSE(screen.enabled("secondChoose"));
    EXPECT_FALSE(screen.visible("resultCard"));
    // Waiting for progress makes the cancel meet a comparison that is under way, not one that has
    // yet to get anywhere.
    ASSERT_TRUE(waitUntil([&] { return model.compareMode().progress() > 0; }));

    screen.part<QPushButton>("cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !model.compareMode().isComparing(); }));
    EXPECT_FALSE(screen.visible("progressRow"));
    EXPECT_FALSE(screen.visible("resultCard"));
    EXPECT_TRUE(screen.visible("compare"));
    EXPECT_TRUE(screen.enabled("firstChoose"));
    // Cancelling is no failure: it leaves neither a result nor an error message.
    EXPECT_FALSE(model.errorMessage().has_value());
}

TEST(CompareScreen, TheResultViewShowsEveryOutcome) {
    EnglishLocale english;
    struct Case {
        HashService::FileComparisonResult result;
        const char* symbol;
        QColor color;
        QString heading;
        QString detail;
    };
    const QString different = QStringLiteral("Files are different");
    // Offsets count from 0 and are shown in decimal and hexadecimal: 1'234'567 is 0x12D687. The
    // last case is one below the largest signed 64-bit number, where a narrower type or a
    // floating-point step would change the digits. Sizes are decimal: 1'500'000 bytes read as 1.5
    // MB.
    const Case cases[] = {
        {comparison::Identical{1'500'000}, "checkmark.circle.fill", Theme::green(),
         QStringLiteral("Files are identical"), QStringLiteral("Compared 1.5 MB byte-for-byte.")},
        {comparison::DifferentSize{10, 11}, "xmark.circle.fill", Theme::red(), different,
         QStringLiteral("Different sizes — A: 10 bytes, B: 11 bytes")},
        {comparison::ContentMismatch{0, 100}, "xmark.circle.fill", Theme::red(), different,
         QStringLiteral("First difference at byte 0 (0x0).")},
        {comparison::ContentMismatch{1'234'567, 2'000'000}, "xmark.circle.fill", Theme::red(),
         different, QStringLiteral("First difference at byte 1,234,567 (0x12D687).")},
        {comparison::ContentMismatch{0x7FFF'FFFF'FFFF'FFFE, 0x7FFF'FFFF'FFFF'FFFF},
         "xmark.circle.fill", Theme::red(), different,
         QStringLiteral("First difference at byte 9,223,372,036,854,775,806 "
                        "(0x7FFFFFFFFFFFFFFE).")},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.detail.toStdString());
        QWidget parent;
        QWidget* view = CompareView::resultView(expected.result, &parent);
        const auto* heading = view->findChild<SymbolLabel*>(QStringLiteral("resultHeading"));
        // Stops the test here, as the lines below dereference the heading.
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), expected.heading);
        EXPECT_EQ(heading->symbol(), QString::fromLatin1(expected.symbol));
        EXPECT_EQ(heading->color(), expected.color);
        EXPECT_EQ(fullText(view->findChild<QWidget*>(QStringLiteral("resultDetail"))),
                  expected.detail);
    }
}

TEST(CompareScreen, RealFilesAreIdenticalOrDifferent) {
    EnglishLocale english;
    CompareScreen screen;
    AppViewModel& model = screen.model();
    ScratchFiles folder({});
    const auto file = [&](const char* name, std::string_view bytes) {
        writeFile(folder.folder / name, bytes);
        return folder.folder / name;
    };
    // ten and eleven share their first ten bytes and differ in length; ten and other have the same
    // length and differ at byte 0. So each pair can give only one of the two kinds of difference.
    const std::filesystem::path ten = file("ten", "0123456789");
    const std::filesystem::path eleven = file("eleven", "0123456789a");
    const std::filesystem::path otherTen = file("other", "x123456789");

    // The same file on both sides is allowed.
    model.compareMode().setFirstPath(ten);
    model.compareMode().setSecondPath(ten);
    ASSERT_TRUE(screen.runComparison());
    EXPECT_EQ(screen.shownResult(),
              QStringLiteral("Files are identical|Compared 10 bytes byte-for-byte."));
    EXPECT_FALSE(screen.visible("progressRow"));

    model.compareMode().setSecondPath(eleven);
    ASSERT_TRUE(screen.runComparison());
    EXPECT_EQ(screen.shownResult(),
              QStringLiteral("Files are different|Different sizes — A: 10 bytes, B: 11 bytes"));

    model.compareMode().setSecondPath(otherTen);
    ASSERT_TRUE(screen.runComparison());
    EXPECT_EQ(screen.shownResult(),
              QStringLiteral("Files are different|First difference at byte 0 (0x0)."));

    // A comparison that cannot be carried out goes to the alert, with no result card; the
    // message says which file it was about.
    std::filesystem::remove(otherTen);
    ASSERT_TRUE(screen.runComparison());
    EXPECT_EQ(model.errorMessage(), QString::fromStdString("File B (" + otherTen.native() +
                                                           "): No such file or directory"));
    EXPECT_FALSE(screen.visible("resultCard"));
}

}  // namespace
}  // namespace orlinde::test
