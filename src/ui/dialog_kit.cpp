// The dialogs' common pieces.
#include "ui/dialog_kit.h"

namespace vornu::kit {

// The form has no box of its own, and add_background then covers it at 0,0 with the full size. The
// caller adds objects after this and closes with fl_end_form.
FL_FORM* begin_dialog(float w, float h, int color) {
    FL_FORM* form = fl_bgn_form(FORM_NO_BOX, w, h);
    add_background(w, h, color);
    return form;
}

// The first colour fills the box, and BUTTON_COLOR is set as its second colour.
FL_OBJECT* add_background(float w, float h, int color) {
    FL_OBJECT* obj = fl_add_box(FORM_UP_BOX, 0, 0, w, h, "");
    fl_set_object_color(obj, color, BUTTON_COLOR);
    return obj;
}

FL_OBJECT* add_title(float x, float y, float w, float h, const char* label, float size) {
    FL_OBJECT* obj = fl_add_text(FORM_NORMAL_TEXT, x, y, w, h, label);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, size);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);
    return obj;
}

FL_OBJECT* add_frame(float x, float y, float w, float h, const char* label, int color, float label_size) {
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, x, y, w, h, label);
    fl_set_object_color(obj, color, BUTTON_COLOR);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, label_size);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_TOP);
    return obj;
}

// BUTTON_COLOR at rest and pressed_color while pressed. The callback is attached with argument 0
// only when one is given, so a null callback leaves the button without one.
FL_OBJECT* add_button(int type, float x, float y, float w, float h, const char* label, FL_CALLBACKPTR callback,
                      int pressed_color) {
    FL_OBJECT* obj = fl_add_button(type, x, y, w, h, label);
    fl_set_object_color(obj, BUTTON_COLOR, pressed_color);
    if (callback) fl_set_call_back(obj, callback, 0);
    return obj;
}

// A normal, non-push button labelled "Done" unless another label is passed.
FL_OBJECT* add_done(float x, float y, float w, float h, FL_CALLBACKPTR callback, const char* label) {
    return add_button(FORM_NORMAL_BUTTON, x, y, w, h, label, callback);
}

// The title is applied on every showing, since it is passed again to fl_show_form.
void reshow(FL_FORM* form, const char* title) {
    fl_hide_form(form);
    fl_show_form(form, FORM_PLACE_MOUSE, FORM_FULLBORDER, title);
}

}  // namespace vornu::kit
