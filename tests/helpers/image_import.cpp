// Imports one file the way "Open File" does, in a process of its own so that
// a test can see what the import cost.
//   image_import FILE   prints "WIDTHxHEIGHT" or "none", then "maxrss KB"
#include "Capture/ImageImport.h"

#include <QCoreApplication>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const auto image = ImageImport::fromFile(QString::fromLocal8Bit(argv[1]));
    if (image)
        std::printf("%dx%d\n", image->image.width(), image->image.height());
    else
        std::printf("none\n");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("maxrss %ld\n", usage.ru_maxrss);
    return 0;
}
