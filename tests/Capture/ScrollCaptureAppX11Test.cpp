// Scrolling captures of a real terminal through the real application: xterm's
// scrollback of `seq 3000` is captured from its top, and the stitched image is
// read back line by line against the glyphs the terminal itself drew.
#include "Capture/X11TestSupport.h"
#include "Platform/Shortcut.h"
#include "Settings/AppSettings.h"
#include "helpers/ScrollPage.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

constexpr int lineCount = 3000;

// One xterm running a shell script, its window found by pid. The script
// touches "$1" once its output is up, then keeps running.
class Terminal {
public:
    Terminal(int columns, int rows, const QString& script) : m_columns(columns), m_rows(rows) {
        const QString done = m_dir.filePath(QStringLiteral("done"));
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-sl"), QStringLiteral("5000"), QStringLiteral("-geometry"),
                         QStringLiteral("%1x%2+60+60").arg(columns).arg(rows), QStringLiteral("-b"),
                         QStringLiteral("0"), QStringLiteral("-xrm"),
                         QStringLiteral("*VT100.translations: #override <Key>F5: scroll-to(begin)"),
                         QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                         QStringLiteral("sh"), done});
        m_started = m_process.waitForStarted(10000) &&
                    AppHarness::waitFor([&] { return QFile::exists(done); }, 30000);
    }
    ~Terminal() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The text area in root coordinates, once the window is mapped.
    std::optional<QRect> textArea() {
        if (!m_started)
            return std::nullopt;
        const QString id =
            QString::fromLatin1(AppHarness::output(QStringLiteral("xdotool"),
                                                   {QStringLiteral("search"), QStringLiteral("--sync"),
                                                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                    QString::number(m_process.processId())}))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .value(0);
        if (id.isEmpty())
            return std::nullopt;
        m_window = id;
        std::map<QString, int> values;
        const QString info = QString::fromLatin1(AppHarness::output(QStringLiteral("xwininfo"), {"-id", id}));
        for (QString line : info.split(QLatin1Char('\n'))) {
            line = line.trimmed();
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon > 0)
                values[line.left(colon)] = line.mid(colon + 1).trimmed().toInt();
        }
        const QRect area(values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                         values["Height"]);
        if (area.isEmpty() || area.width() % m_columns || area.height() % m_rows)
            return std::nullopt;
        return area;
    }

    // Shows the start of the scrollback: the screen once it has been drawn
    // whole (two grabs in a row agree) and `isTop` takes it for the start.
    // Output xterm is still taking in brings it back to the end, so F5 is
    // pressed again until the start stays.
    std::optional<QImage> scrollToTop(const QRect& area, const std::function<bool(const QImage&)>& isTop) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!AppHarness::xdotool(
                    {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}) ||
                !AppHarness::key(QStringLiteral("F5")))
                continue;
            std::optional<QImage> top;
            QImage last = AppHarness::grabScreen(area);
            AppHarness::waitFor(
                [&] {
                    QThread::msleep(100);
                    const QImage grab = AppHarness::grabScreen(area);
                    const bool same = grab == last;
                    last = grab;
                    if (same && isTop(grab))
                        top = grab;
                    return top.has_value();
                },
                5000);
            if (top)
                return top;
        }
        return std::nullopt;
    }

    QSize cell(const QRect& area) const { return {area.width() / m_columns, area.height() / m_rows}; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_window;
    int m_columns, m_rows;
    bool m_started = false;
};

// `seq`'s lines for a terminal to show. The cursor is hidden: its look
// follows the focus, which the selector takes away.
QString scrollback() {
    return QStringLiteral("seq %1; printf '\\033[?25l'; touch \"$1\"; exec sleep 3600").arg(lineCount);
}

// Reads lines of digits by comparing every cell with the digits the terminal
// drew at the top of `seq`'s output (lines 1 to 10).
class DigitReader {
public:
    DigitReader(const QImage& top, QSize cell) : m_cell(cell) {
        for (int d = 1; d <= 9; ++d)
            m_glyphs.push_back({cellAt(top, d - 1, 0), QChar(u'0' + d)});
        m_glyphs.push_back({cellAt(top, 9, 1), QChar(u'0')}); // "10"
        m_glyphs.push_back({cellAt(top, 0, 1), QChar(u' ')}); // after "1"
    }

    // The text of line `line`, without trailing blanks; '?' for a cell that is
    // no digit.
    QString read(const QImage& image, int line) const {
        QString text;
        for (int column = 0; column < image.width() / m_cell.width(); ++column) {
            const QImage piece = cellAt(image, line, column);
            QChar c = u'?';
            for (const auto& [glyph, character] : m_glyphs) {
                if (samePixels(glyph, piece)) {
                    c = character;
                    break;
                }
            }
            text += c;
        }
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    }

private:
    // Pixels only: a PNG read back carries a colour space, a screen grab none.
    static bool samePixels(const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
                return false;
        return true;
    }

    QImage cellAt(const QImage& image, int line, int column) const {
        return image.copy(column * m_cell.width(), line * m_cell.height(), m_cell.width(), m_cell.height())
            .convertToFormat(QImage::Format_RGB32);
    }

    QSize m_cell;
    std::vector<std::pair<QImage, QChar>> m_glyphs;
};

// A terminal's text area shown from the top of its scrollback, its cell, and
// the reader of the digits drawn there.
struct ScrollbackTop {
    QRect area;
    QSize cell;
    DigitReader reader;
};

// The digits are taken once the screen shows the start whole: every line on
// it reads as its number.
std::optional<ScrollbackTop> scrollbackTop(Terminal& terminal) {
    const std::optional<QRect> area = terminal.textArea();
    if (!area)
        return std::nullopt;
    const QSize cell = terminal.cell(*area);
    const std::optional<QImage> top = terminal.scrollToTop(*area, [&](const QImage& grab) {
        const DigitReader reader(grab, cell);
        for (int line = 0; line < area->height() / cell.height(); ++line) {
            if (reader.read(grab, line) != QString::number(line + 1))
                return false;
        }
        return true;
    });
    if (!top)
        return std::nullopt;
    return ScrollbackTop{*area, cell, DigitReader(*top, cell)};
}

class ScrollCaptureAppX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const Shortcut scrolling = *Shortcut::fromQt(Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier);
        app.configure(
            [this](AppSettings& s) {
                s.scrollSpeed = AppSettings::ScrollSpeed::fast;
                s.scrollMaxHeight = maxHeight;
            },
            {{QStringLiteral("captureScrolling"), scrolling}});
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    }

    // Selects `area` for a scrolling capture and waits for the history's image.
    std::optional<QImage> captureScrolling(const QRect& area) {
        const QStringList before = app.historyFolders();
        // A terminal's whole scrollback is larger than Qt reads by default.
        QImageReader::setAllocationLimit(1024);
        if (!AppHarness::key(QStringLiteral("ctrl+shift+9")) || !app.waitForOverlay())
            return std::nullopt;
        if (!AppHarness::drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height())))
            return std::nullopt;
        QImage image;
        AppHarness::waitFor(
            [&] {
                for (const QString& folder : app.historyFolders()) {
                    if (before.contains(folder))
                        continue;
                    const QString dir = app.historyDirectory() + QLatin1Char('/') + folder;
                    if (QFile::exists(dir + "/entry.json") && image.load(dir + "/image.png"))
                        return true;
                }
                return false;
            },
            180000);
        if (image.isNull())
            return std::nullopt;
        return image;
    }

    AppHarness app;
    int maxHeight = 60000;
};

// The same with the user's maximum height a few frames tall.
class ScrollCaptureMaxHeightAppX11Test : public ScrollCaptureAppX11Test {
protected:
    ScrollCaptureMaxHeightAppX11Test() { maxHeight = 1000; }
};

// A page of near-identical lines is stitched whole at any terminal size: every
// line of the scrollback once, in order.
TEST_F(ScrollCaptureAppX11Test, TerminalScrollbackIsStitchedLineByLine) {
    for (const QSize size : {QSize(60, 40), QSize(80, 24)}) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(name);
        Terminal terminal(size.width(), size.height(), scrollback());
        const std::optional<ScrollbackTop> top = scrollbackTop(terminal);
        ASSERT_TRUE(top);
        const std::optional<QRect> area = top->area;
        const QSize cell = top->cell;
        const DigitReader& reader = top->reader;

        const qsizetype logBefore = app.log().size();
        const std::optional<QImage> image = captureScrolling(*area);
        ASSERT_TRUE(image) << app.log().toStdString();
        ASSERT_EQ(image->width(), area->width());
        EXPECT_EQ(image->height() % cell.height(), 0) << image->height();
        const int lines = image->height() / cell.height();
        int inOrder = 0;
        while (inOrder < std::min(lines, lineCount) &&
               reader.read(*image, inOrder) == QString::number(inOrder + 1))
            ++inOrder;
        std::printf("%s: %d of %d lines in order from the top (image %d px)\n", name.c_str(), inOrder,
                    lineCount, image->height());
        EXPECT_EQ(inOrder, lineCount)
            << (inOrder < lines ? "line " + std::to_string(inOrder + 1) + " reads \"" +
                                      reader.read(*image, inOrder).toStdString() + "\""
                                : std::string("the image ends there"));
        // Below the last number only the empty line the shell stopped on.
        EXPECT_EQ(lines, lineCount + 1);
        for (int line = lineCount; line < lines; ++line)
            EXPECT_EQ(reader.read(*image, line), QString()) << "line " << line + 1;
        const QString log = app.log().mid(logBefore);
        EXPECT_FALSE(log.contains(QStringLiteral("frames could not be aligned"))) << log.toStdString();
    }
}

// A page that redraws well after each wheel step has not reached its end: the
// capture waits for it and comes back whole.
TEST_F(ScrollCaptureAppX11Test, APageThatRedrawsLateIsCapturedWhole) {
    const QRect area(100, 100, scrollpage::width, scrollpage::windowHeight);
    QProcess page;
    page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    page.start(QStringLiteral(TEST_BINARY_DIR "/scroll_page"),
               {QString::number(area.x()), QString::number(area.y()), QStringLiteral("--late"),
                QStringLiteral("250")});
    ASSERT_TRUE(page.waitForStarted(5000));
    QByteArray output;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        page.waitForReadyRead(50);
        output += page.readAllStandardOutput();
        return output.contains("ready");
    }));

    const std::optional<QImage> image = captureScrolling(area);
    page.kill();
    page.waitForFinished(5000);
    ASSERT_TRUE(image) << app.log().toStdString();
    using namespace scrollpage;
    QImage whole(width, headerHeight + contentHeight + footerHeight, QImage::Format_RGB32);
    QPainter painter(&whole);
    painter.drawImage(0, 0, header());
    painter.drawImage(0, headerHeight, content());
    painter.drawImage(0, headerHeight + contentHeight, footer());
    painter.end();
    EXPECT_EQ(image->height(), whole.height());
    EXPECT_TRUE(x11test::samePixels(*image, whole));
}

// A capture that must stop before the end says so, and how much it kept: a
// screen that changes all the time lines up with nothing.
TEST_F(ScrollCaptureAppX11Test, AnEarlyStopIsToldWithWhatWasKept) {
    Terminal terminal(80, 24,
                      QStringLiteral("printf '\\033[?25l'; touch \"$1\"; while :; do printf '\\033[H'; "
                                     "od -v -An -tx1 -N368 /dev/urandom; sleep 0.05; done"));
    const std::optional<QRect> area = terminal.textArea();
    ASSERT_TRUE(area);
    const std::optional<QImage> image = captureScrolling(*area);
    ASSERT_TRUE(image) << app.log().toStdString();
    // Only the first frame lines up with itself.
    EXPECT_EQ(image->height(), area->height());
    ASSERT_TRUE(
        app.waitForLog(QStringLiteral("Couldn\u2019t Capture the Whole Page \u2014 Stopped early, %1 px kept")
                           .arg(QLocale().toString(image->height()))))
        << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("frames could not be aligned")));
}

// Reaching the user's maximum height is a normal end: the page's top comes as
// any finished capture does, exactly that tall, and nothing is told.
TEST_F(ScrollCaptureMaxHeightAppX11Test, ReachingTheMaximumHeightIsNoFailure) {
    Terminal terminal(80, 24, scrollback());
    const std::optional<ScrollbackTop> top = scrollbackTop(terminal);
    ASSERT_TRUE(top);
    const std::optional<QRect> area = top->area;
    const QSize cell = top->cell;
    const DigitReader& reader = top->reader;

    const std::optional<QImage> image = captureScrolling(*area);
    ASSERT_TRUE(image) << app.log().toStdString();
    EXPECT_EQ(image->height(), maxHeight);
    const int lines = maxHeight / cell.height();
    for (int line = 0; line < lines; ++line)
        ASSERT_EQ(reader.read(*image, line), QString::number(line + 1)) << "line " << line + 1;
    // A sign that the run's end has been handled: the selector of a later
    // capture comes and goes.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+9")) && app.waitForOverlay());
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Escape")) && app.waitForNoOverlay());
    const QString log = app.log();
    EXPECT_FALSE(log.contains(QStringLiteral("Couldn\u2019t Capture the Whole Page"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("frames could not be aligned"))) << log.toStdString();
}

} // namespace
