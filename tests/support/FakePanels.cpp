/*
 * Answers each panel call by counting it, recording its arguments where it has any, and taking the
 * next answer from the front of that panel's queue.
 */
#include "FakePanels.h"

namespace orlinde::test {
namespace {

// The callers pass {} for whenEmpty: an empty vector or an empty optional, which stands for a
// cancelled panel.
template <typename T>
T takeFront(std::deque<T>& queue, T whenEmpty) {
    if (queue.empty()) {
        return whenEmpty;
    }
    // Moved out first, because pop_front() destroys the element.
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

}  // namespace

std::vector<std::filesystem::path> FakePanels::chooseFiles() {
    ++panelsShown;
    return takeFront(fileChoices, {});
}

std::optional<std::filesystem::path> FakePanels::chooseFile() {
    ++panelsShown;
    return takeFront(singleChoices, {});
}

std::optional<std::filesystem::path> FakePanels::chooseFolder(
    const std::filesystem::path& startFolder) {
    ++panelsShown;
    folderStarts.push_back(startFolder);
    return takeFront(folderChoices, {});
}

std::optional<std::filesystem::path> FakePanels::chooseSaveLocation(
    const QString& proposedName, const std::filesystem::path& startFolder) {
    ++panelsShown;
    proposedNames.push_back(proposedName);
    startFolders.push_back(startFolder);
    return takeFront(saveChoices, {});
}

}  // namespace orlinde::test
