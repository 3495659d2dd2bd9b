#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <QSet>
#include <QUuid>

#include "ModelRecords.h"
#include "RandomUuid.h"

namespace orlinde {

// The rules by which locations enter the Files queue: no location twice, and no more than the
// limit. Works on the queue's key set given to it, so that a folder scan can apply the same
// rules on its worker to a copy of it, which the GUI thread then takes over whole.
class QueueAddition {
public:
    QueueAddition(QSet<FileLocation>& keys, std::size_t queueSize, std::size_t limit)
        : keys_(keys), queueSize_(queueSize), room_(queueSize < limit ? limit - queueSize : 0) {}

    // False, taking nothing, once the queue is full; a location already present is skipped.
    // location: standardised; the set shares its bytes.
    bool offer(FileLocation location) {
        ++offered_;
        if (addedCount_ >= room_) {
            return false;
        }
        // One lookup: the set grows only when the location is new.
        const qsizetype before = keys_.size();
        keys_.insert(location);
        if (keys_.size() != before) {
            added_.push_back(FileJob{randomUuid(), std::move(location), FileJob::State::queued()});
            ++addedCount_;
        }
        return true;
    }
    void reserve(std::size_t count) {
        const std::size_t expected = std::min(count, room_);
        added_.reserve(expected);
        keys_.reserve(static_cast<qsizetype>(queueSize_ + expected));
    }

    // The queue is full and not all that was given could enter: the limit message is due.
    // given: the locations the caller had, offered or not.
    bool limitReached(std::size_t given) const {
        return addedCount_ == room_ && addedCount_ < given;
    }
    std::size_t offeredCount() const { return offered_; }
    // The new entries, to be appended to the queue in one change.
    std::vector<FileJob> takeJobs() { return std::move(added_); }

private:
    QSet<FileLocation>& keys_;
    std::size_t queueSize_;
    std::size_t room_;
    std::size_t offered_ = 0;
    std::size_t addedCount_ = 0;  // also after takeJobs
    std::vector<FileJob> added_;
};

}  // namespace orlinde
