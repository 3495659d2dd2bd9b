#pragma once

#include <QString>

namespace orlinde {

// The progress bar on the program's entry in the taskbar or dock: the launcher-entry signal
// (com.canonical.Unity.LauncherEntry Update) that task managers and docks listen for. A
// signal needs no listener; without a bus nothing is sent.
class LauncherProgress {
public:
    static QString interfaceName();
    static QString objectPath();
    // "application://" and the desktop entry's file name: how listeners find the entry.
    static QString applicationURI();

    void show(double fraction);  // 0 to 1
    void hide();

private:
    void update(double fraction, bool visible);
};

}  // namespace orlinde
