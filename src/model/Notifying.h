#pragma once

#include <utility>

#include <QObject>

namespace orlinde {

// The one way a property of a model changes: stores the value and emits the property's
// changed signal only when the value differs from what is held.
template <typename Owner, typename Field, typename Value>
void assignNotifying(Owner& owner, Field& field, Value&& value, void (Owner::*changed)()) {
    if (field != value) {
        field = std::forward<Value>(value);
        Q_EMIT(owner.*changed)();
    }
}

}  // namespace orlinde
