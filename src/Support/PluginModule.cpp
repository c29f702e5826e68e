#include "Support/PluginModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

namespace PluginModule {

namespace {

QString modulePath(const QString& fileName) {
    // Without an application object there is no executable folder to ask.
    const QString beside = QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath() + u'/' + fileName
                               : fileName;
    if (QFileInfo::exists(beside))
        return beside;
#ifdef CORVILANT_BUILD_DIR
    // Test programs live in a folder below the build's.
    const QString built = QStringLiteral(CORVILANT_BUILD_DIR) + u'/' + fileName;
    if (QFileInfo::exists(built))
        return built;
#endif
    return beside;
}

} // namespace

QFunctionPointer resolve(const QString& fileName, const char* symbol) {
    // Never unloaded: objects made by the module outlive any one caller.
    QLibrary library(modulePath(fileName));
    if (!library.load()) {
        qWarning("Could not load %s: %s", qPrintable(fileName), qPrintable(library.errorString()));
        return nullptr;
    }
    const QFunctionPointer function = library.resolve(symbol);
    if (!function)
        qWarning("%s lacks %s", qPrintable(fileName), symbol);
    return function;
}

} // namespace PluginModule
