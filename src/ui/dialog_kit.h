// The pieces the dialogs are built from, so that each dialog looks like the others: the
// form with its raised background, the title line, titled frames, the grey push buttons
// (green while pressed) and the Done button, and bringing a dialog forward at the mouse.
#pragma once
#include "ui/forms.h"

namespace vornu::kit {

constexpr int DIALOG_COLOR = 36;   // the dialogs' background
constexpr int BUTTON_COLOR = 47;   // a button at rest
constexpr int PRESSED_COLOR = 58;  // a button while pressed

// Begins a dialog form of the given size with its background box; fl_end_form ends it.
FL_FORM* begin_dialog(float w, float h, int color = DIALOG_COLOR);

// A raised box over the whole form.
FL_OBJECT* add_background(float w, float h, int color = DIALOG_COLOR);

// A centred line in bold yellow.
FL_OBJECT* add_title(float x, float y, float w, float h, const char* label, float size);

// A frame in the given colour, its label above it in bold yellow.
FL_OBJECT* add_frame(float x, float y, float w, float h, const char* label, int color, float label_size);

// A button in the dialogs' colours (pressed_color while pressed, and for push buttons
// while pushed in), with its callback when one is given.
FL_OBJECT* add_button(int type, float x, float y, float w, float h, const char* label, FL_CALLBACKPTR callback,
                      int pressed_color = PRESSED_COLOR);

// The Done button (or Ok, Cancel) of a dialog.
FL_OBJECT* add_done(float x, float y, float w, float h, FL_CALLBACKPTR callback, const char* label = "Done");

// Brings a dialog forward at the mouse: showing a shown form does nothing, so it is
// hidden first.
void reshow(FL_FORM* form, const char* title);

}  // namespace vornu::kit
