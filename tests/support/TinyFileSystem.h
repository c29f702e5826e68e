#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A file system of a page or two (4 KiB each) mounted over a folder in a user
// and mount namespace of its own, for what a full disk does to a write. Nothing outside
// that namespace sees it, and it goes with the last process in it.
namespace TinyFileSystem {

// Whether this machine lets an unprivileged process make such namespaces.
bool available();

// An AppHarness launcher that mounts one of `size` (as mount takes it) over
// the folder named by the environment variable `variable` (which must be in
// the application's environment), then runs the application in the namespace.
QStringList launcher(const QString& variable, const QString& size = QStringLiteral("4k"));

// Runs `test` with the path of a tiny file system: the current test runs
// again in a child process of its own that has one mounted over a fresh
// folder, and its failures are this test's. Skips the test where namespaces
// are unavailable.
void run(const std::function<void(const QString& folder)>& test, const QString& size = QStringLiteral("4k"));

} // namespace TinyFileSystem
