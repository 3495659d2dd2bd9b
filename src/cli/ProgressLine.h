#pragma once

#include <string>

#include "CliSupport.h"

namespace orlinde::cli {

// A one-line progress display on standard error, shown only while standard error is a
// terminal. Redraws when the whole percent changes; clears itself when destroyed.
class ProgressLine {
public:
    ProgressLine(CliContext& context, std::string label);
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(double fraction);
    // Takes the line off the terminal so other output can follow; the next update redraws it.
    void clear();

private:
    CliContext& context_;
    std::string label_;
    int shownPercent_ = -1;
};

}  // namespace orlinde::cli
