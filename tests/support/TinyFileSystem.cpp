/*
 * Runs a test body on a tiny tmpfs by starting the test program a second time inside new
 * namespaces. run() takes both sides: in the parent it launches the child and judges its output,
 * and in the child, recognised by an environment variable, it calls the body with the mounted
 * folder. Both sides count calls of run() alike, so a test must reach them in the same order in
 * each process.
 */
#include "support/TinyFileSystem.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TinyFileSystem {

namespace {

// Set in the child that runs the test again: the folder mounted there, and
// which of the test's calls of run() it is for.
const QString childVariable = QStringLiteral("CORVILANT_TEST_TINY_FILE_SYSTEM");
const QString callVariable = QStringLiteral("CORVILANT_TEST_TINY_FILE_SYSTEM_CALL");

// Counts the calls of run() within the current test, from 1.
int nextCall() {
    static const ::testing::TestInfo* test = nullptr;
    static int calls = 0;
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        test = current;
        calls = 0;
    }
    return ++calls;
}

} // namespace

// Asked once per process by running `true` in such namespaces; a missing unshare gives a non-zero
// result too, and so counts as unavailable.
bool available() {
    static const bool possible =
        QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                           QStringLiteral("--mount"), QStringLiteral("true")}) == 0;
    return possible;
}

QStringList launcher(const QString& variable, const QString& size) {
    // Called with the program and its arguments appended: after `sh -c script` the program becomes
    // $0 and the rest "$@". The shell expands the variable's name to the folder, and exec lets the
    // program replace the shell, so its exit code is what the caller sees.
    return {QStringLiteral("unshare"),
            QStringLiteral("--user"),
            QStringLiteral("--map-root-user"),
            QStringLiteral("--mount"),
            QStringLiteral("/bin/sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs -o size=%1,mode=0700 tmpfs \"$%2\" || exit 97; exec \"$0\" \"$@\"")
                .arg(size, variable)};
}

void run(const std::function<void(const QString& folder)>& test, const QString& size) {
    const int call = nextCall();
    const QString mounted = qEnvironmentVariable(childVariable.toUtf8().constData());
    // For a test's second run(), the child passes the first with call 1 against 2 and does
    // nothing, then runs the body at the second.
    if (!mounted.isEmpty()) {
        // The other calls have children of their own.
        if (qEnvironmentVariableIntValue(callVariable.toUtf8().constData()) == call)
            test(mounted);
        return;
    }
    if (!available())
        GTEST_SKIP() << "no user and mount namespaces here for a small file system";
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(current, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, folder.path());
    environment.insert(callVariable, QString::number(call));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QLatin1String(current->test_suite_name()), QLatin1String(current->name()));
    const QStringList command = launcher(childVariable, size);
    child.start(command.front(),
                command.mid(1) + QStringList{QCoreApplication::applicationFilePath(), filter});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the test did not finish in its own namespace";
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Exit code 0 is not enough: gtest also gives it when the filter matches nothing or the test
    // is skipped, so one passed test must be reported.
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << "in its own namespace:\n"
        << output.toStdString();
}

} // namespace TinyFileSystem
