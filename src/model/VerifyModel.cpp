#include "VerifyModel.h"

namespace orlinde {

VerifyModel::VerifyModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

VerifyModel::~VerifyModel() = default;

void VerifyModel::shutdown() {}

}  // namespace orlinde
