#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "ModeRun.h"
#include "PlatformPanels.h"
#include "hashing/HashService.h"

namespace orlinde {

// What the modes that check chosen files (Verify, Compare) share.

// The file chosen in the panel in standard form: "." and empty components gone, ".." applied
// lexically, and no trailing "/" (except for the root itself); nothing when none was chosen.
std::optional<std::filesystem::path> chooseSingleFile(FilePanels& panels);

// The progress callback for a service: each fraction below 1 goes to `raise` on the GUI
// thread while the run is current. Completion sets the final value with the result.
template <typename Raise>
HashService::ProgressCallback deliverProgress(const RunTicket& ticket, Raise raise) {
    return [ticket, raise = std::move(raise)](double fraction) {
        if (fraction < 1.0) {
            ticket.deliver([raise, fraction] { raise(fraction); });
        }
    };
}

}  // namespace orlinde
