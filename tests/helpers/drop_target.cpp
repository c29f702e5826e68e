// A window of another application that takes dropped files: it accepts a
// drag carrying text/uri-list as a copy and prints "dropped URL" for each
// URL of the drop (and "enter", "drop FORMATS [uri-list] [text]" on the way,
// for diagnosis). Stays above other windows; prints "ready" once it is
// on screen.
//
//   drop_target X Y W H
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Target final : public QWidget {
public:
    Target() {
        setAcceptDrops(true);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(200, 230, 200));
        setPalette(p);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        std::printf("enter\n");
        std::fflush(stdout);
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")) &&
            (event->possibleActions() & Qt::CopyAction)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        std::printf("drop %s [%s] [%s]\n", event->mimeData()->formats().join(QLatin1Char(' ')).toUtf8().constData(),
                    event->mimeData()->data(QStringLiteral("text/uri-list")).constData(),
                    event->mimeData()->text().toUtf8().constData());
        for (const QUrl& url : event->mimeData()->urls())
            std::printf("dropped %s\n", url.toString(QUrl::FullyEncoded).toUtf8().constData());
        std::fflush(stdout);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    Target window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
