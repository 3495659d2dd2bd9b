#pragma once

#include <vector>

#include "ManifestModel.h"

namespace orlinde::test {

// An entry of the Manifest mode with its state, as a test reads them.
struct ManifestRow {
    ChecksumListEntry entry;
    ListEntryState state;
};

// Every entry of the loaded list with its state, in list order.
inline std::vector<ManifestRow> manifestRows(const ManifestModel& model) {
    std::vector<ManifestRow> rows;
    rows.reserve(model.entryCount());
    for (std::size_t i = 0; i < model.entryCount(); ++i) {
        rows.push_back({model.entry(i), model.state(i)});
    }
    return rows;
}

}  // namespace orlinde::test
