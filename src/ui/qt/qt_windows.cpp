/*
 * Builds the Qt widgets of the selection dialog and of the updating and preparing windows from the
 * shared layout texts and measures, then places and shows them. Each builder makes a parentless
 * top-level QWidget and parents all its child widgets and layouts to it. It then finishes with
 * move_to_centre, so callers get a window that is laid out and centred but not shown.
 * show_and_draw_once is the step after building: it shows the window and waits briefly for the
 * window system, so that the first paint reaches the screen. Object names from qt_names are set on
 * the windows and controls so they can be found by name.
 */
#include "ui/qt/qt_windows.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "ui/layout.hpp"
#include "ui/qt/object_names.hpp"

namespace tarnivex::qt {

namespace {

// The shared texts are UTF-8 C strings, so they are decoded explicitly as UTF-8.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// A row holding one widget with fixed space on either side.
QHBoxLayout* padded_row(QWidget* widget, int pad_x, Qt::Alignment alignment) {
    // The row is returned without a parent; the column's addLayout takes ownership of it. Stretch
    // 1 gives the widget the row's width, and the alignment keeps it at its own size on that side.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(pad_x, 0, pad_x, 0);
    row->addWidget(widget, 1, alignment);
    return row;
}

}  // namespace

// For each button, asks the style how wide a push button with content `characters` zeros wide
// would be, and keeps the largest of that and every button's size hint. For example, with "0" 8 px
// wide and 8 characters, the content is 64 px; the style's margins might make that 80 px, but a
// longer label with a size hint of 90 px wins.
int button_width_for_characters(const QList<QPushButton*>& buttons, int characters) {
    int width = 0;
    for (QPushButton* button : buttons) {
        const QFontMetrics metrics(button->font());
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The height is one line of the font; only the width of the result is used.
        const QSize content(characters * metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
        const int by_characters = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button).width();
        width = std::max({width, by_characters, button->sizeHint().width()});
    }
    return width;
}

void move_to_centre(QWidget& window) {
    // Polishing, activating the layout and delivering posted LayoutRequest events makes width()
    // and height() final before they are used. Otherwise a pending layout could resize the window
    // after it has been centred.
    window.ensurePolished();
    if (QLayout* layout = window.layout()) layout->activate();
    QCoreApplication::sendPostedEvents(&window, QEvent::LayoutRequest);
    // Centres within the primary screen's full geometry, offset by its origin so that screens not
    // at (0,0) work.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const layout::Geometry g = layout::centred(screen.width(), screen.height(), window.width(), window.height());
    window.move(screen.x() + g.x, screen.y() + g.y);
}

SelectionDialog build_selection_dialog() {
    // With no parent and Qt::Window it is a top-level window. WA_DeleteOnClose deletes it and its
    // children on close, after which the pointers in SelectionDialog no longer point to live
    // objects.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(qt_names::kDialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(text(layout::kDialogTitle));
    window->resize(layout::kDialogWidth, layout::kDialogHeight);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* label = new QLabel(text(layout::kDialogLabel), window);
    label->setObjectName(qt_names::kDialogLabel);
    column->addSpacing(layout::kDialogLabelPadY);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addSpacing(layout::kDialogLabelPadY);

    auto* choices = new QButtonGroup(window);
    for (const layout::RadioChoice& choice : layout::kChoices) {
        auto* radio = new QRadioButton(text(choice.text), window);
        radio->setObjectName(QString::fromUtf8(qt_names::kChoicePrefix) + QString::number(choice.value));
        choices->addButton(radio, choice.value);
        column->addLayout(padded_row(radio, layout::kRadioPadX, Qt::AlignLeft));
    }
    // The group's ids are the choice values, so this finds the radio button whose value is
    // kInitialChoice; that value must be among kChoices, since button() returns null for an
    // unknown id.
    choices->button(layout::kInitialChoice)->setChecked(true);

    auto* run = new QPushButton(text(layout::kRunButton), window);
    run->setObjectName(qt_names::kRunButton);
    auto* cancel = new QPushButton(text(layout::kCancelButton), window);
    cancel->setObjectName(qt_names::kCancelButton);
    // Both buttons get the same fixed width, the largest that either of them needs.
    const int button_width = button_width_for_characters({run, cancel}, layout::kButtonWidthChars);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // Stretch on both ends centres the pair; each button has kButtonPadX on each side, so the gap
    // between them is twice that.
    buttons->addStretch(1);
    for (QPushButton* button : {run, cancel}) {
        button->setFixedWidth(button_width);
        buttons->addSpacing(layout::kButtonPadX);
        buttons->addWidget(button);
        buttons->addSpacing(layout::kButtonPadX);
    }
    buttons->addStretch(1);
    column->addSpacing(layout::kButtonRowPadY);
    column->addLayout(buttons);
    column->addSpacing(layout::kButtonRowPadY);
    // What the window has beyond its contents stays below them, as in a packed column.
    column->addStretch(1);

    // Set before the window is shown, so Run has the keyboard focus when the window is first
    // activated.
    run->setFocus();
    move_to_centre(*window);
    return SelectionDialog{window, choices, run, cancel};
}

QWidget* build_updating_window(bool preparing) {
    auto* window = new QWidget(nullptr, Qt::Window);
    // `preparing` changes only the object name, title and text; the size and layout are the same.
    window->setObjectName(preparing ? qt_names::kPreparing : qt_names::kUpdating);
    window->setWindowTitle(text(preparing ? layout::kPreparingTitle : layout::kUpdatingTitle));
    window->resize(layout::kUpdatingWidth, layout::kUpdatingHeight);

    auto* column = new QVBoxLayout(window);
    // Padding is vertical only; the label is centred horizontally by its alignment.
    column->setContentsMargins(0, layout::kUpdatingPadY, 0, layout::kUpdatingPadY);
    auto* label = new QLabel(text(preparing ? layout::kPreparingText : layout::kUpdatingText), window);
    label->setObjectName(qt_names::kUpdatingLabel);
    label->setAlignment(Qt::AlignCenter);
    // The label keeps its own size, centred in a space that grows with the window.
    column->addWidget(label, 1, Qt::AlignCenter);

    move_to_centre(*window);
    return window;
}

void show_and_draw_once(QWidget& window) {
    window.show();
    // windowHandle() is null until the native window exists; "exposed" means the window system has
    // mapped it and painting reaches the screen.
    const auto exposed = [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    if (!exposed()) {
        // A local event loop polls every 10 ms for at most 2000 ms while excluding user input, so
        // clicks and keys stay queued for the normal loop. For example, if the window is exposed
        // after 30 ms, the third tick quits the loop.
        QEventLoop wait;
        QTimer poll;
        QDeadlineTimer deadline(2000);
        QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
            if (exposed() || deadline.hasExpired()) wait.quit();
        });
        poll.start(10);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // One more pass delivers the paint events that the exposure queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tarnivex::qt
