/*
 * Redraws one terminal line in place by returning to its start and erasing it. shownPercent_ holds
 * what is on screen, with -1 for nothing, so clear() writes only after a draw.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <cmath>

namespace orlinde::cli {

ProgressLine::ProgressLine(CliContext& context, std::string label)
    : context_(context), label_(std::move(label)) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::clear() {
    if (shownPercent_ >= 0) {
        context_.err << "\r\033[K";
        context_.err.flush();
        shownPercent_ = -1;
    }
}

void ProgressLine::update(double fraction) {
    if (!context_.errIsTerminal) {
        return;
    }
    // Rounded down: 0.999 shows 99%, and 100% needs a fraction of 1.
    const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    context_.err << "\r\033[K" << label_ << "  " << percent << '%';
    context_.err.flush();
}

}  // namespace orlinde::cli
