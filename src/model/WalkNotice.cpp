/*
 * Merges what folder walks left out and words it as one line for the user. Summaries go into a
 * WalkSkips one after another through add, and walkNoticeText then builds at most two sentences
 * from the totals: one for skipped items, one for unreadable folders. Zero counts are left out,
 * and with nothing to tell there is no text at all.
 */
#include "WalkNotice.h"

#include <algorithm>

#include <QStringList>

#include "DisplayText.h"

namespace orlinde {
namespace {

// The notice names at most this many unreadable folders.
constexpr std::size_t namedUnreadableFolders = 3;

QString counted(std::int64_t count, const char* singular, const char* plural) {
    return QString::number(count) + QLatin1Char(' ') +
           QString::fromLatin1(count == 1 ? singular : plural);
}

// "a", "a and b", "a, b and c".
QString joinedWithAnd(const QStringList& parts) {
    // value(0) gives an empty string for an empty list, where front() would need an element.
    if (parts.size() <= 1) {
        return parts.value(0);
    }
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           parts.back();
}

}  // namespace

void WalkSkips::add(FolderWalk::WalkSummary& summary) {
    symbolicLinks += summary.symbolicLinks;
    specialFiles += summary.specialFiles;
    repeatedFolders += summary.repeatedFolders;
    // The folders are moved out, so the summary's list is left with hollow elements and must not
    // be read or added again.
    for (FolderWalk::UnreadableFolder& folder : summary.unreadableFolders) {
        unreadableFolders.push_back(std::move(folder));
    }
}

std::optional<QString> walkNoticeText(const WalkSkips& skips) {
    QStringList skipped;
    if (skips.symbolicLinks > 0) {
        skipped.append(counted(skips.symbolicLinks, "symbolic link", "symbolic links"));
    }
    if (skips.specialFiles > 0) {
        skipped.append(counted(skips.specialFiles, "special file", "special files"));
    }
    if (skips.repeatedFolders > 0) {
        skipped.append(counted(skips.repeatedFolders, "repeated folder", "repeated folders"));
    }
    QStringList sentences;
    if (!skipped.isEmpty()) {
        sentences.append(QStringLiteral("Skipped ") + joinedWithAnd(skipped));
    }
    const std::size_t unreadable = skips.unreadableFolders.size();
    if (unreadable > 0) {
        QStringList named;
        for (std::size_t i = 0; i < std::min(unreadable, namedUnreadableFolders); ++i) {
            const FolderWalk::UnreadableFolder& folder = skips.unreadableFolders[i];
            named.append(displayText(folder.path) + QStringLiteral(" (") +
                         QString::fromStdString(folder.message) + QLatin1Char(')'));
        }
        // Five unreadable folders give "a, b, c and 2 more": the remainder joins the list as its
        // last part, so the "and" falls before it.
        if (unreadable > namedUnreadableFolders) {
            named.append(QString::number(unreadable - namedUnreadableFolders) +
                         QStringLiteral(" more"));
        }
        sentences.append(QStringLiteral("Couldn't read ") +
                         counted(static_cast<std::int64_t>(unreadable), "folder", "folders") +
                         QStringLiteral(": ") + joinedWithAnd(named));
    }
    if (sentences.isEmpty()) {
        return std::nullopt;
    }
    // The separator stands only between sentences, so the line ends without a full stop.
    return sentences.join(QStringLiteral(". "));
}

}  // namespace orlinde
