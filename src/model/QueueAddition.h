#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include <QUuid>

#include "LocationIndex.h"
#include "ModelRecords.h"
#include "RandomUuid.h"

namespace orlinde {

// The rules by which locations enter the Files queue: no location twice, and no more than the
// limit. Works on the index of the queue's locations given to it, reading the queue's
// locations through `queued`, so that a folder scan can apply the same rules on its worker to
// copies of both; the GUI thread then takes the index over whole.
class QueueAddition {
public:
    // The location of one of the queue's rows.
    using QueuedLocation = std::function<const FileLocation&(std::size_t row)>;

    // keys: the index of the queue's queueSize rows.
    QueueAddition(LocationIndex& keys, QueuedLocation queued, std::size_t queueSize,
                  std::size_t limit)
        : keys_(keys),
          queued_(std::move(queued)),
          queueSize_(queueSize),
          room_(queueSize < limit ? limit - queueSize : 0) {}

    // False, taking nothing, once the queue is full; a location already present is skipped.
    // location: standardised.
    bool offer(FileLocation location) {
        ++offered_;
        if (addedCount_ >= room_) {
            return false;
        }
        if (keys_.insert(location, [this](std::size_t row) -> const FileLocation& {
                return locationAt(row);
            })) {
            added_.push_back(FileJob{randomUuid(), std::move(location), FileJob::State::queued()});
            ++addedCount_;
        }
        return true;
    }
    void reserve(std::size_t count) {
        const std::size_t expected = std::min(count, room_);
        added_.reserve(expected);
        keys_.reserve(queueSize_ + expected,
                      [this](std::size_t row) -> const FileLocation& { return locationAt(row); });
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
    // The rows of the queue, then the rows added.
    const FileLocation& locationAt(std::size_t row) const {
        return row < queueSize_ ? queued_(row) : added_[row - queueSize_].path;
    }

    LocationIndex& keys_;
    QueuedLocation queued_;
    std::size_t queueSize_;
    std::size_t room_;
    std::size_t offered_ = 0;
    std::size_t addedCount_ = 0;  // also after takeJobs
    std::vector<FileJob> added_;
};

}  // namespace orlinde
