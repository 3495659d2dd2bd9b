#include "CompareModel.h"

namespace orlinde {

CompareModel::CompareModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

CompareModel::~CompareModel() = default;

void CompareModel::shutdown() {}

}  // namespace orlinde
