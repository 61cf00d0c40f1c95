#pragma once
// The Qt widgets of the program's windows, built from the shared texts and measures.
// Private to the Qt backend.
#include <QButtonGroup>
#include <QPushButton>
#include <QWidget>

namespace tarnivex::qt {

struct SelectionDialog {
    QWidget* window;        // top-level, destroyed on close; the caller owns it
    QButtonGroup* choices;  // ids are the choice values
    QPushButton* run;
    QPushButton* cancel;
};

// Built, laid out and centred on the primary screen, not yet shown.
SelectionDialog build_selection_dialog();

// Built, laid out and centred on the primary screen, not yet shown; `preparing`: the
// window of the same form shown at the start, before the rate is asked for.
QWidget* build_updating_window(bool preparing = false);

// Processes the window's pending layout and moves it to the centre of the primary
// screen, keeping its current size.
void move_to_centre(QWidget& window);

// Shows the window and does its pending drawing once, waiting (briefly) for the window
// system to expose it so that the drawing reaches the screen; user input stays queued.
void show_and_draw_once(QWidget& window);

// A width for push buttons of this many characters of their font (the width of "0",
// as character-sized widgets are measured), never narrower than any of their texts.
int button_width_for_characters(const QList<QPushButton*>& buttons, int characters);

}  // namespace tarnivex::qt
