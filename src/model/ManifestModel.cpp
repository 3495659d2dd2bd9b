#include "ManifestModel.h"

namespace orlinde {

ManifestModel::ManifestModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

ManifestModel::~ManifestModel() = default;

void ManifestModel::shutdown() {}

}  // namespace orlinde
