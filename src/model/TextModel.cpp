#include "TextModel.h"

namespace orlinde {

TextModel::TextModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

TextModel::~TextModel() = default;

void TextModel::shutdown() {}

}  // namespace orlinde
