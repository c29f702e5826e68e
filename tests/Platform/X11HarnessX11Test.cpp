#include "Platform/X11Connection.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

// Proves the X11 test session: a window of a known colour, shown through the
// window manager, reads back from the root window through Qt's xcb connection.
TEST(X11Harness, WindowColourReadsBackFromRoot) {
    ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
    QWidget w;
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x9a, 0xcd));
    w.setPalette(pal);
    w.resize(200, 150);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    xcb_connection_t* c = X11Connection::connection();
    const QPoint centre = w.mapToGlobal(QPoint(100, 75));
    uint32_t pixel = 0;
    // The first paint may land a little after exposure.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(20);
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Connection::rootWindow(),
                                              int16_t(centre.x()), int16_t(centre.y()), 1, 1, ~0u),
                                nullptr);
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(xcb_get_image_data_length(reply), 4);
        pixel = *reinterpret_cast<uint32_t*>(xcb_get_image_data(reply)) & 0xffffff;
        std::free(reply);
        if (pixel == 0x129acd)
            break;
    }
    EXPECT_EQ(pixel, 0x129acdu);
    EXPECT_NE(X11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_NONE);
}
