#pragma once

#include <QFunctionPointer>
#include <QString>

// Code that needs heavy libraries (Tesseract, libheif) lives in shared modules
// beside the executable, loaded on first use so that starting the app does
// not map those libraries and everything they depend on.
namespace PluginModule {

// Looks up `symbol` in the module file `fileName` ("corvilant-ocr.so"), found
// beside the executable or in the build folder. The module stays loaded.
// Null, with a warning logged, when either cannot be found.
QFunctionPointer resolve(const QString& fileName, const char* symbol);

} // namespace PluginModule
