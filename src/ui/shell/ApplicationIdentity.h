#pragma once

#include <QString>

namespace orlinde {

// The reverse-DNS id of the program: the name of its desktop entry, metainfo and icon.
QString applicationId();

// Names the running program as its desktop entry does: application and display name, version,
// the desktop file name (which Qt also gives the Wayland compositor as the app id) and the
// window icon. Call it after the application object exists and before any window is made.
void applyApplicationIdentity();

}  // namespace orlinde
