#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "AppViewModel.h"
#include "EventLoopWaiting.h"
#include "FakePanels.h"

namespace orlinde::test {

// A model with fake panels, on the test's QCoreApplication.
struct ModelFixture {
    FakePanels panels;
    std::unique_ptr<AppViewModel> model = std::make_unique<AppViewModel>(panels.platform());
};

}  // namespace orlinde::test
