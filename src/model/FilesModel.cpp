#include "FilesModel.h"

namespace orlinde {

FilesModel::FilesModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

FilesModel::~FilesModel() = default;

void FilesModel::shutdown() {}

}  // namespace orlinde
