#include "ui/qt/qt_ui.hpp"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "common/described.hpp"
#include "common/error.hpp"
#include "ui/messages.hpp"
#include "ui/qt/object_names.hpp"
#include "ui/qt/qt_windows.hpp"

namespace tarnivex {

namespace {

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Started outside a login session (from a terminal over ssh, by a service), the program has
// no XDG_RUNTIME_DIR; Qt then makes a private /tmp/runtime-<user> itself and says so on
// every run. That one notice is dropped; every other message, also a runtime directory
// with wrong owner or permissions, goes on to Qt's own handler.
QtMessageHandler qt_handler = nullptr;

void drop_runtime_dir_notice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (qt_handler != nullptr) qt_handler(type, context, message);
}

void install_message_filter() {
    static const bool installed = [] {
        qt_handler = qInstallMessageHandler(drop_runtime_dir_notice);
        return true;
    }();
    (void)installed;
}

// The window a box is shown over: a top-level window of its own, set to stay above all
// others and never shown. Its native window exists so that the box is transient for it.
// Every box is also written on standard error, its title in brackets and each line of its
// text indented, so whoever started tarnivex from a terminal (or a script) reads what the
// box said, and can copy it for whoever helps.
void echo_box(const std::string& title, const std::string& text) {
    std::string out = "Tarnivex [" + title + "]\n  ";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "  ";
    }
    std::cerr << out << std::endl;
}

class QtBoxOwner final : public BoxOwner {

public:
    QtBoxOwner() : window_(new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)) {
        window_->setObjectName(qt_names::kBoxOwner);
        // Spanning the screen so that a box centred over its owner is centred on the screen.
        window_->setGeometry(QGuiApplication::primaryScreen()->geometry());
        window_->winId();
        window_->hide();
    }
    ~QtBoxOwner() override { delete window_; }
    QtBoxOwner(const QtBoxOwner&) = delete;
    QtBoxOwner& operator=(const QtBoxOwner&) = delete;

    void show_box(BoxKind kind, const std::string& title, const std::string& text) override {
        QMessageBox box(kind == BoxKind::error ? QMessageBox::Critical : QMessageBox::Information,
                        QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, window_);
        // A window above a stay-on-top owner must itself stay on top to be seen above the
        // spreadsheet, as an owned window of a topmost window is on Windows.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        echo_box(title, text);
        box.exec();

    }

private:
    QWidget* window_;
};

// The updating window closes when the work ends, not when its close button is pressed
// while it answers its events during the waits.
class IgnoreClose final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class QtUpdatingWindow final : public UpdatingWindow {
public:
    explicit QtUpdatingWindow(QWidget* window) : window_(window) {}
    ~QtUpdatingWindow() override { delete window_.data(); }
    QtUpdatingWindow(const QtUpdatingWindow&) = delete;
    QtUpdatingWindow& operator=(const QtUpdatingWindow&) = delete;

private:
    QPointer<QWidget> window_;
};

}  // namespace

QtUi::QtUi() : display_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (display_) QApplication::setQuitOnLastWindowClosed(false);
}

QtUi::QtUi(int argc, char** argv) {
    if (QCoreApplication::instance()) {
        display_ = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    } else if (display_named_by_environment()) {
        for (int i = 0; i < argc && argv[i]; ++i) app_args_.emplace_back(argv[i]);
        if (app_args_.empty()) app_args_.emplace_back("tarnivex");
        const bool platform_chosen = env_set("QT_QPA_PLATFORM");
        if (!platform_chosen) {
            const bool wayland_session = env_set("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") == "wayland";
            app_args_.emplace_back("-platform");
            app_args_.emplace_back(wayland_session ? "wayland;xcb;offscreen" : "xcb;wayland;offscreen");
        }
        install_message_filter();
        for (std::string& arg : app_args_) app_argv_.push_back(arg.data());
        app_argv_.push_back(nullptr);
        app_argc_ = static_cast<int>(app_args_.size());
        own_app_ = std::make_unique<QApplication>(app_argc_, app_argv_.data());
        display_ = platform_chosen || QGuiApplication::platformName() != QLatin1String("offscreen");
    }
    if (display_) QApplication::setQuitOnLastWindowClosed(false);
}

QtUi::~QtUi() = default;

bool QtUi::has_display() const { return display_; }

bool QtUi::display_named_by_environment() {
    return env_set("QT_QPA_PLATFORM") || env_set("WAYLAND_DISPLAY") || env_set("DISPLAY");
}

void QtUi::require_display() const {
    if (!has_display()) throw ProgramError(with_detail(messages::kNoDisplay, "no display to show a window on"));

}

void QtUi::run_selection_dialog(DialogActions& actions) {
    require_display();
    const qt::SelectionDialog dialog = qt::build_selection_dialog();
    QPointer<QWidget> window = dialog.window;
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);

    // The dialog is destroyed before its action runs, so the action is started from the
    // event loop rather than from inside the dialog's own key or click handling.
    bool finishing = false;
    std::exception_ptr failure;
    const auto finish = [&](bool run) {
        if (finishing) return;
        finishing = true;
        const int choice = dialog.choices->checkedId();
        QMetaObject::invokeMethod(
            &loop,
            [&, run, choice] {
                delete window.data();
                try {
                    if (run) {
                        actions.run_selected(choice);
                    } else {
                        actions.cancel();
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                loop.quit();
            },
            Qt::QueuedConnection);
    };
    const auto on_run = [&finish] { finish(true); };
    const auto on_cancel = [&finish] { finish(false); };
    QObject::connect(dialog.run, &QPushButton::clicked, window, on_run);
    QObject::connect(dialog.cancel, &QPushButton::clicked, window, on_cancel);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        QObject::connect(new QShortcut(QKeySequence(key), window), &QShortcut::activated, window, on_run);
    }
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, window, on_cancel);

    window->show();
    window->activateWindow();
    dialog.run->setFocus();
    loop.exec();
    if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<UpdatingWindow> QtUi::show_updating_window() {
    require_display();
    QWidget* window = qt::build_updating_window();
    window->installEventFilter(new IgnoreClose(window));
    auto owner = std::make_unique<QtUpdatingWindow>(window);
    qt::show_and_draw_once(*window);
    return owner;
}

std::unique_ptr<UpdatingWindow> QtUi::show_preparing_window() {
    if (!has_display()) return nullptr;
    QWidget* window = qt::build_updating_window(true);
    window->installEventFilter(new IgnoreClose(window));
    auto owner = std::make_unique<QtUpdatingWindow>(window);
    qt::show_and_draw_once(*window);
    return owner;
}

void QtUi::answer_pending() {
    if (display_) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUi::report_fatal(const std::string& description) {
    if (!has_display()) return;
    UserInterface::report_fatal(description);
}

std::unique_ptr<BoxOwner> QtUi::make_box_owner() {
    require_display();
    return std::make_unique<QtBoxOwner>();
}

}  // namespace tarnivex
