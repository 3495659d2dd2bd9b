/*
 * Asks for one file and normalises its path, and builds the texts that name a file and the reason
 * it failed.
 */
#include "FileCheckRun.h"

#include <string>

#include "DisplayText.h"
#include "ModelRecords.h"

namespace orlinde {

std::optional<std::filesystem::path> chooseSingleFile(FilePanels& panels) {
    const std::optional<std::filesystem::path> chosen = panels.chooseFile();
    if (!chosen || chosen->empty()) {
        return std::nullopt;
    }
    std::string text = chosen->lexically_normal().native();
    // lexically_normal keeps a final slash, so "/a/../b/" is "/b/" here and "/b" after the loop;
    // "/" itself stays.
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    return std::filesystem::path(std::move(text));
}

QString fileSubject(const QString& role, const std::filesystem::path& file) {
    return role + QStringLiteral(" (") + displayText(file) + QStringLiteral(")");
}

QString failureText(const QString& subject, const QString& reason) {
    return subject + QStringLiteral(": ") + reason;
}

}  // namespace orlinde
