#pragma once

#include <cstdio>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <benchmark/benchmark.h>

#include "Theme.h"

// What the benchmarks of the screens share: the process's resident memory, and a main that
// runs them on an offscreen application styled as the desktop program is.
namespace orlinde::bench {

inline double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

inline int runScreenBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    applyOrlindeAppearance(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace orlinde::bench
