// Runs the real single-instance listener in a process of its own, with few
// descriptors to spare, for tests that flood it from outside.
//   single_instance DIR SPARE   claims and listens in DIR, then allows only
//                               SPARE descriptors beyond those open; prints
//                               "listening", and "reopen" for each request
#include "App/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.claim() || !instance.listen())
        return 1;
    QObject::connect(&instance, &SingleInstance::reopenRequested, [] {
        std::printf("reopen\n");
        std::fflush(stdout);
    });
    const rlim_t open = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count());
    const rlimit limit{open + rlim_t(std::atoi(argv[2])), open + rlim_t(std::atoi(argv[2]))};
    setrlimit(RLIMIT_NOFILE, &limit);
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
