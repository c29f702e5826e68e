#pragma once

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Shared pieces of the capture tests that run on a real X server.
namespace x11test {

// A picture where neighbouring pixels differ, so any shift or scaling shows.
inline QImage pattern(QSize size, int seed) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + seed) & 255, (y * 5 + seed * 3) & 255, (x + 2 * y + seed) & 255);
    }
    return img;
}

// The stored 32-bit word of a pixel, alpha byte included. QImage::pixel()
// reports every RGB32 pixel as opaque whatever its top byte holds, which would
// hide a capture that draws as transparent.
inline QRgb rawPixel(const QImage& img, int x, int y) {
    return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
}

// 32-bit pixels as stored; other formats as opaque-or-not ARGB.
inline QImage wholeValues(const QImage& img) {
    switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return img;
    default:
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

// Pixels equal as whole ARGB values, alpha included.
inline bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    const QImage x = wholeValues(a), y = wholeValues(b);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (rawPixel(x, col, row) != rawPixel(y, col, row))
                return false;
        }
    }
    return true;
}

// The first pixel whose alpha is not 0xff, if any.
inline std::optional<QPoint> firstNotOpaque(const QImage& img) {
    const QImage x = wholeValues(img);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (qAlpha(rawPixel(x, col, row)) != 0xff)
                return QPoint(col, row);
        }
    }
    return std::nullopt;
}

class PatternWindow : public QWidget {
public:
    explicit PatternWindow(QImage img, Qt::WindowFlags flags = Qt::FramelessWindowHint)
        : QWidget(nullptr, flags), image(std::move(img)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(image.size());
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
};

// Runs an operation that reports once through a callback and waits for it.
template <typename T>
std::optional<T> await(const std::function<void(std::function<void(T)>)>& start, int ms = 5000) {
    std::optional<T> result;
    start([&result](T value) { result.emplace(std::move(value)); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, ms);
    return result;
}

// Collects Qt's "XCB error" warnings while it lives.
class XErrorWatch {
public:
    XErrorWatch() {
        seen().clear();
        previous() = qInstallMessageHandler(&handler);
    }
    ~XErrorWatch() { qInstallMessageHandler(previous()); }
    static QStringList& seen() {
        static QStringList list;
        return list;
    }

private:
    static QtMessageHandler& previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
        if (msg.contains(QLatin1String("XCB error")))
            seen().append(msg);
        if (previous())
            previous()(type, context, msg);
    }
};

// Runs a tool while our event loop keeps going: its input must reach us.
inline void runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString()
                                     << ": " << process.readAllStandardError().toStdString();
}

} // namespace x11test
