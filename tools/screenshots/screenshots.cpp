// Renders each window and box of the Qt interface to a PNG file, on Qt's offscreen
// platform, through the same QtUi the program uses. Usage: tarnivex-screenshots DIR
// The texts after the rate and the error messages stand for whatever failure occurred.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "common/described.hpp"
#include "market/messages.hpp"
#include "launcher/messages.hpp"
#include "workbook/messages.hpp"

#include "ui/qt/object_names.hpp"
#include "ui/qt/qt_ui.hpp"

using namespace tarnivex;

namespace {

int failures = 0;

void fail(const QString& what) {
    std::fprintf(stderr, "tarnivex-screenshots: %s\n", qPrintable(what));
    ++failures;
}

// The window's contents under a plain title bar carrying its title, since a grab
// holds no window-manager frame.
QImage framed(QWidget& window) {
    const QImage content = window.grab().toImage();
    const int bar = 26;
    QImage image(content.width() + 2, content.height() + bar + 1, QImage::Format_RGB32);
    image.fill(QColor(0x9a, 0x9a, 0x9a));
    QPainter p(&image);
    p.fillRect(1, 1, content.width(), bar - 1, QColor(0xe4, 0xe4, 0xe4));
    QFont font = window.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRect(1, 1, content.width(), bar - 1), Qt::AlignCenter, window.windowTitle());
    p.drawImage(1, bar, content);
    return image;
}

void save(QWidget& window, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!framed(window).save(path, "PNG")) {
        fail("could not write " + path);
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

QWidget* visible_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    }
    return nullptr;
}

// Calls `act` on the first widget `find` returns, from inside whatever loop is running;
// gives up after five seconds so a missing window fails instead of hanging.
void when_up(const std::function<QWidget*()>& find, const std::function<void(QWidget&)>& act) {
    auto* poll = new QTimer;
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* w = find();
        if (w || ++*waited > 500) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            if (w) {
                act(*w);
            } else {
                fail("a window did not come up");
            }
        }
    });
    poll->start(10);
}

class NothingToRun : public DialogActions {
public:
    void run_selected(int) override {}
    void cancel() override {}
};

void box(QtUi& ui, const QDir& dir, const QString& file, bool error, const char* title, const std::string& text) {
    when_up([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&dir, file](QWidget& w) {
                save(w, dir, file);
                static_cast<QMessageBox&>(w).button(QMessageBox::Ok)->click();
            });
    if (error) {
        ui.show_error(title, text);
    } else {
        ui.show_information(title, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnivex-screenshots DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "tarnivex-screenshots: cannot create %s\n", argv[1]);
        return 1;
    }
    // Always offscreen, on a screen of a common desktop's size: Qt's boxes wrap long
    // lines on small screens, and the pictures should show what most users see.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TARNIVEX_SCREEN_CONFIG);
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    QApplication app(argc, argv);
    QtUi ui;

    when_up([] { return QApplication::activeWindow() == visible_window(qt_names::kDialog) ? visible_window(qt_names::kDialog) : nullptr; },
            [&dir](QWidget& w) {
                save(w, dir, "linux-dialog.png");
                w.close();
            });
    NothingToRun actions;
    ui.run_selection_dialog(actions);

    {
        auto updating = ui.show_updating_window();
        if (QWidget* w = visible_window(qt_names::kUpdating)) {
            save(*w, dir, "linux-updating.png");
        } else {
            fail("no updating window");
        }
    }

    using namespace messages;
    box(ui, dir, "linux-finished.png", false, kConfirmTitle, kFinished);
    box(ui, dir, "linux-rate-failure.png", false, kConfirmTitle,
        std::string(kRateUnavailable) + "\n" +
            tarnivex::market_texts::described(tarnivex::market_texts::Failure::name_blocked,
                                              "the names fc.yahoo.com, finance.yahoo.com do not resolve; "
                                              "no cookie host could be reached"));
    box(ui, dir, "linux-error.png", true, kErrorTitle,
        std::string(kErrorDuringWork) + "\n" + fill(kNoSheet, {"損益管理"}));
    box(ui, dir, "linux-refusal.png", false, kConfirmTitle, kNotActiveLinux);
    return failures == 0 ? 0 : 1;
}
