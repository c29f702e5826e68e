/*
 * Queues one zero-delay timer on the application object to drop idle encoder workers and trim the
 * heap.
 */
#include "Support/MemoryRelease.h"

#include "Support/PNGCodec.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryRelease {

void soon() {
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        // Runs before the trim, so that the buffers freed here can be returned too.
        PNGCodec::releaseIdleMemory();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

} // namespace MemoryRelease
