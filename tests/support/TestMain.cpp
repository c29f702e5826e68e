#include <QApplication>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <string_view>

namespace {

// The test files of a folder share one program; `--test-file=NAME` runs only
// the tests of NAME.cpp, so each file keeps a process of its own.
std::string takeTestFile(int& argc, char** argv) {
    constexpr std::string_view flag = "--test-file=";
    std::string file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, flag.size()) == flag)
            file = arg.substr(flag.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return file;
}

std::string baseName(const char* path) {
    std::string_view name = path;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

// Narrows the gtest filter to the tests written in `file` by excluding every
// other test, so a --gtest_filter given as well still applies.
bool selectTestFile(const std::string& file) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    std::string others;
    bool any = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            if (baseName(test.file()) == file) {
                any = true;
                continue;
            }
            others += others.empty() ? "" : ":";
            others += std::string(suite.name()) + "." + test.name();
        }
    }
    if (!any) {
        std::cerr << "no tests from " << file << " in this program\n";
        return false;
    }
    if (!others.empty()) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? "-" : ":";
        GTEST_FLAG_SET(filter, filter + others);
    }
    return true;
}

} // namespace

// Widgets, pixmaps and the clipboard need a QApplication; the platform comes
// from QT_QPA_PLATFORM (offscreen for unit tests, xcb under the X11 harness).
int main(int argc, char** argv) {
    const std::string file = takeTestFile(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvilant"));
    QApplication::setApplicationName(QStringLiteral("Corvilant"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!file.empty() && !selectTestFile(file))
        return 1;
    return RUN_ALL_TESTS();
}
