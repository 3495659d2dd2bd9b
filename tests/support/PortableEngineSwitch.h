#pragma once

#include "engines/EngineSelection.h"

namespace orlinde::test {

// Restores the portable-engine switch, whatever a test did with it.
class PortableEngineSwitch {
public:
    PortableEngineSwitch() : saved_(portableEnginesForced()) {}
    ~PortableEngineSwitch() { setPortableEnginesForced(saved_); }
    PortableEngineSwitch(const PortableEngineSwitch&) = delete;
    PortableEngineSwitch& operator=(const PortableEngineSwitch&) = delete;

private:
    bool saved_;
};

}  // namespace orlinde::test
