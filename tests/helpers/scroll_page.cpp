// Shows the scrolling-capture test page at a given place: a header, a scroll
// area of noise rows and a footer, in one undecorated window. Prints "ready"
// once the window is on screen, and "offset N" on each change of the scroll
// position.
//
//   scroll_page X Y
#include "ScrollPage.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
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
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(picture(scrollpage::content()));
    area->setFixedSize(scrollpage::width, scrollpage::viewHeight);
    layout->addWidget(area);
    layout->addWidget(picture(scrollpage::footer()));
    window.setFixedSize(scrollpage::width, scrollpage::windowHeight);
    window.move(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt());
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, [](int value) {
        std::printf("offset %d\n", value);
        std::fflush(stdout);
    });
    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
