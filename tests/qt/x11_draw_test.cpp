// On a real X server (Xvfb, no window manager): the updating window is on the screen,
// drawn, at its place, when show_updating_window returns, and stays so while the work
// runs without an event loop. The screen is read back from the X server itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <thread>

#include "ui/qt/qt_ui.hpp"

using namespace tarnivex;

namespace {
int g_argc = 1;
char g_name[] = "tarnivex";
char* g_argv[] = {g_name, nullptr};
}  // namespace

TEST(QtOnX11, TheUpdatingWindowIsDrawnBeforeTheWorkStarts) {
    QtUi ui(g_argc, g_argv);
    ASSERT_TRUE(ui.has_display());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(800, 600));

    auto updating = ui.show_updating_window();
    // The work: no event is processed from here on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_EQ(shot.size(), QSize(800, 600));

    const QRect window(270, 260, 260, 80);
    const QRgb background = qRgb(0, 0, 0);  // Xvfb's bare root window
    EXPECT_EQ(shot.pixel(10, 10), background);
    EXPECT_EQ(shot.pixel(window.left() - 2, window.center().y()), background);
    int lit = 0, ink = 0;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        for (int x = window.left(); x <= window.right(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            lit += grey > 200 ? 1 : 0;
            ink += grey < 100 ? 1 : 0;
        }
    }
    const int area = window.width() * window.height();
    EXPECT_GT(lit, area * 8 / 10) << "the window's background is not on the screen";
    EXPECT_GT(ink, 100) << "the label's text is not on the screen";
    // The text lies inside the label's band, 20 px clear of the top and bottom edges.
    for (int x = window.left(); x <= window.right(); ++x) {
        EXPECT_GT(qGray(shot.pixel(x, window.top() + 10)), 200) << x;
        EXPECT_GT(qGray(shot.pixel(x, window.bottom() - 10)), 200) << x;
    }
}
