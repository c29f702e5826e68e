#pragma once

// What the drawing tests of the model share: a known font, so that text
// measures and draws alike on every machine, and plain images to draw on.

#include "Editor/Model/EffectCache.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

inline void useDejaVuSans() {
    QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    QGuiApplication::setFont(QFont("DejaVu Sans"));
}

// Each test starts with no effect cached by an earlier one.
class RendererFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useDejaVuSans(); }
    void SetUp() override { EffectCache::clear(); }
};

inline QImage filled(int w, int h, const QColor& color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}
