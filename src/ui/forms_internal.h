// Shared between the forms layer's own files (forms*.cpp): the handles' contents and the
// drawing helpers. It includes FLTK, so nothing outside the layer may include it.
#pragma once
#include <FL/Enumerations.H>
#include <FL/Fl_Double_Window.H>

#include <string>

#include "ui/forms.h"

namespace vornu {

enum ObjectClass { BOX, TEXT, BUTTON, LIGHTBUTTON, SLIDER, VALSLIDER, DIAL, COUNTER, BROWSER, GROUP };

// The FLTK colour of a colour-map index.
Fl_Color forms_color(int index);

// Forms sizes are points of the old screens; FLTK sizes are pixels.
int pixel_size(float forms_size);

Fl_Font font_of_style(int style);

// Asks for the object's area to be drawn again, now or at its form's unfreeze.
void touch(FL_OBJECT* obj);

// The colour map and the label type of shadow-style labels; fl_init calls it once.
void init_forms_drawing();

// True for the windows of the layer's forms (not FLTK's own dialogs).
bool is_forms_window(Fl_Window* w);

}  // namespace vornu

// The handles are defined at namespace scope of vornu (declared there in forms.h).
struct vornu::FL_FORM {
    Fl_Double_Window* window = nullptr;
    int w = 0, h = 0;
    int freeze = 0;
    bool missed_draw = false;
    long draws = 0;
    bool position_set = false;
    int pos_x = 0, pos_y = 0;   // screen position of the lower-left corner, lower-left origin
    std::string title;
    void (*atclose)(FL_FORM*) = nullptr;
    // Counted among the shown forms: a minimized form stays counted, so showing it again
    // must not count it twice.
    bool counted = false;
    void (*drop_handler)(const char* text) = nullptr;
};

struct vornu::FL_OBJECT {
    int cls = 0;
    int type = 0;
    Fl_Widget* widget = nullptr;
    FL_FORM* form = nullptr;
    FL_CALLBACKPTR callback = nullptr;
    long argument = 0;
    int col1 = 47, col2 = 47, lcol = 0, boxtype = 0, align = 0, lstyle = 0;
    float lsize = 10.0f;
    bool active = true;
    int x = 0, y = 0, w = 0, h = 0;   // rounded, form coordinates
    float min = 0.0f, max = 1.0f;     // slider bounds as given
    int last_clicked = 0;             // browsers
    int pressed_line = 0;
};
