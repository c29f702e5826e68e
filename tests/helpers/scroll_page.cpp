// Shows the scrolling-capture test page at a given place: a header, a scroll
// view of noise rows and a footer, in one undecorated window. Prints "ready"
// once the window is on screen, and "offset N" on each change of the scroll
// position. With --late MS the view redraws only MS milliseconds after the
// last wheel notch, as a busy terminal does.
//
//   scroll_page X Y [--late MS]
#include "ScrollPage.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The content under the view, moved 60 px a wheel notch.
class PageView : public QWidget {
public:
    explicit PageView(std::chrono::milliseconds late) : m_content(scrollpage::content()) {
        setFixedSize(scrollpage::width, scrollpage::viewHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_redraw.setSingleShot(true);
        m_redraw.setInterval(late);
        QObject::connect(&m_redraw, &QTimer::timeout, this, [this] {
            m_shown = m_offset;
            update();
        });
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        event->accept();
        m_delta += event->angleDelta().y();
        const int notches = m_delta / 120;
        m_delta -= notches * 120;
        const int offset = std::clamp(m_offset - notches * 60, 0, scrollpage::contentHeight - height());
        if (offset == m_offset)
            return;
        m_offset = offset;
        std::printf("offset %d\n", m_offset);
        std::fflush(stdout);
        m_redraw.start();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, -m_shown, m_content); }

private:
    QImage m_content;
    QTimer m_redraw;
    int m_delta = 0;
    int m_offset = 0; // where the wheel has taken the page
    int m_shown = 0;  // what the screen shows
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QStringList args = app.arguments();
    const qsizetype lateAt = args.indexOf(QStringLiteral("--late"));
    const std::chrono::milliseconds late{lateAt > 0 ? args.value(lateAt + 1).toInt() : 0};
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto picture = [](const QImage& img) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(img));
        label->setFixedSize(img.size());
        return label;
    };
    layout->addWidget(picture(scrollpage::header()));
    layout->addWidget(new PageView(late));
    layout->addWidget(picture(scrollpage::footer()));
    window.setFixedSize(scrollpage::width, scrollpage::windowHeight);
    window.move(args.value(1).toInt(), args.value(2).toInt());
    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
