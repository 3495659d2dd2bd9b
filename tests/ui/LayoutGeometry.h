#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace orlinde::test {

// What is wrong with the placement of the shown widgets under `root`: a child reaching out of
// its parent, two shown siblings on top of each other, or a widget given less room than it
// needs to show itself whole (a cut text, a squeezed button). Children of a scrolled viewport
// are not judged, as they move under it by design. Empty when everything fits.
QStringList layoutProblems(const QWidget* root);

}  // namespace orlinde::test
