// Imports one file the way "Open File" does, in a process of its own so that
// a test can see what the import cost.
//   image_import FILE   prints "WIDTHxHEIGHT" or "none", then "maxrss KB"
//                       (this process's peak), "ms N" (the import's time)
//                       and "tooLarge 0|1"
#include "Capture/ImageImport.h"

#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    PeakMemory::reset();
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QElapsedTimer timer;
    timer.start();
    bool tooLarge = false;
    const auto image = ImageImport::fromFile(QString::fromLocal8Bit(argv[1]), &tooLarge);
    const qint64 ms = timer.elapsed();
    if (image)
        std::printf("%dx%d\n", image->image.width(), image->image.height());
    else
        std::printf("none\n");
    std::printf("maxrss %ld\n", PeakMemory::peakKB());
    std::printf("ms %lld\n", static_cast<long long>(ms));
    std::printf("tooLarge %d\n", tooLarge ? 1 : 0);
    return 0;
}
