// The forms layer's values (buttons, sliders, dials, counters) and browsers.
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Counter.H>
#include <FL/Fl_Valuator.H>

#include "ui/forms.h"
#include "ui/forms_internal.h"

namespace vornu {

// ---------------------------------------------------------------------------------------
// Values.

void fl_set_button(FL_OBJECT* obj, int pushed) {
    if (obj && (obj->cls == BUTTON || obj->cls == LIGHTBUTTON))
        static_cast<Fl_Button*>(obj->widget)->value(pushed ? 1 : 0);
}

int fl_get_button(FL_OBJECT* obj) {
    if (obj && (obj->cls == BUTTON || obj->cls == LIGHTBUTTON))
        return static_cast<Fl_Button*>(obj->widget)->value() ? 1 : 0;
    return 0;
}

namespace {
Fl_Valuator* valuator(FL_OBJECT* obj, int cls1, int cls2 = -1) {
    if (!obj || (obj->cls != cls1 && obj->cls != cls2)) return nullptr;
    return static_cast<Fl_Valuator*>(obj->widget);
}
}  // namespace

void fl_set_slider_bounds(FL_OBJECT* obj, float min, float max) {
    Fl_Valuator* v = valuator(obj, SLIDER, VALSLIDER);
    if (!v) return;
    // The bounds are kept exactly as given, because a vertical slider's FLTK bounds are stored
    // swapped and fl_get_slider_bounds must hand them back unswapped.
    obj->min = min;
    obj->max = max;
    // A vertical Forms slider has its minimum at the bottom; FLTK puts minimum() on top.
    bool vertical = !(obj->type & 1);
    if (vertical)
        v->bounds(max, min);
    else
        v->bounds(min, max);
    // Re-clamping keeps the current value inside the new range; for example, a value of 12 with
    // new bounds 0 to 10 becomes 10.
    v->value(v->clamp(v->value()));
    touch(obj);
}

void fl_get_slider_bounds(FL_OBJECT* obj, float* min, float* max) {
    // For a null object or one that is not a slider, both outputs are left untouched. Otherwise
    // they get the stored, unswapped bounds.
    if (!valuator(obj, SLIDER, VALSLIDER)) return;
    if (min) *min = obj->min;
    if (max) *max = obj->max;
}

void fl_set_slider_step(FL_OBJECT* obj, float step) {
    if (Fl_Valuator* v = valuator(obj, SLIDER, VALSLIDER)) v->step(step);
}

void fl_set_slider_precision(FL_OBJECT* obj, int digits) {
    if (Fl_Valuator* v = valuator(obj, SLIDER, VALSLIDER)) {
        v->precision(digits);
        touch(obj);
    }
}

void fl_set_slider_value(FL_OBJECT* obj, float value) {
    // The value is clamped to the current bounds rather than stored as given, so a value out of
    // range lands on the nearer end.
    if (Fl_Valuator* v = valuator(obj, SLIDER, VALSLIDER)) v->value(v->clamp(value));
}

float fl_get_slider_value(FL_OBJECT* obj) {
    Fl_Valuator* v = valuator(obj, SLIDER, VALSLIDER);
    return v ? static_cast<float>(v->value()) : 0.0f;
}

// Dials are matched on one class only; the default cls2 of -1 equals no ObjectClass value.
void fl_set_dial_value(FL_OBJECT* obj, float value) {
    if (Fl_Valuator* v = valuator(obj, DIAL)) v->value(v->clamp(value));
}

float fl_get_dial_value(FL_OBJECT* obj) {
    Fl_Valuator* v = valuator(obj, DIAL);
    return v ? static_cast<float>(v->value()) : 0.0f;
}

void fl_set_counter_bounds(FL_OBJECT* obj, float min, float max) {
    if (Fl_Valuator* v = valuator(obj, COUNTER)) {
        // Unlike the slider path, counter bounds reach FLTK in the given order and are not
        // recorded in obj->min and obj->max.
        v->bounds(min, max);
        v->value(v->clamp(v->value()));
    }
}

void fl_set_counter_step(FL_OBJECT* obj, float small_step, float large_step) {
    if (valuator(obj, COUNTER)) {
        // The valuator check proved the class is COUNTER, so the widget is cast to Fl_Counter to
        // reach its large step.
        auto* c = static_cast<Fl_Counter*>(obj->widget);
        c->step(small_step);
        c->lstep(large_step);
    }
}

void fl_set_counter_precision(FL_OBJECT* obj, int digits) {
    if (Fl_Valuator* v = valuator(obj, COUNTER)) {
        v->precision(digits);
        touch(obj);
    }
}

void fl_set_counter_value(FL_OBJECT* obj, float value) {
    if (Fl_Valuator* v = valuator(obj, COUNTER)) v->value(v->clamp(value));
}

float fl_get_counter_value(FL_OBJECT* obj) {
    Fl_Valuator* v = valuator(obj, COUNTER);
    return v ? static_cast<float>(v->value()) : 0.0f;
}

// ---------------------------------------------------------------------------------------
// Browsers.

namespace {
// This returns null for a null object or any class other than BROWSER, and every browser call
// below then does nothing.
Fl_Browser* browser(FL_OBJECT* obj) {
    return obj && obj->cls == BROWSER ? static_cast<Fl_Browser*>(obj->widget) : nullptr;
}
}  // namespace

void fl_clear_browser(FL_OBJECT* obj) {
    if (Fl_Browser* b = browser(obj)) {
        b->clear();
        // Resetting last_clicked makes fl_get_browser read 0 after a clear instead of naming a
        // line that is gone.
        obj->last_clicked = 0;
    }
}

void fl_add_browser_line(FL_OBJECT* obj, const char* line) {
    if (Fl_Browser* b = browser(obj)) b->add(line ? line : "");
}

void fl_replace_browser_line(FL_OBJECT* obj, int line, const char* text) {
    Fl_Browser* b = browser(obj);
    // Lines count from 1; a line outside 1 to size() is ignored, and null text becomes an empty
    // line.
    if (b && line >= 1 && line <= b->size()) b->text(line, text ? text : "");
}

// This reports the stored obj->last_clicked, not the FLTK browser's own selection.
int fl_get_browser(FL_OBJECT* obj) { return browser(obj) ? obj->last_clicked : 0; }

const char* fl_get_browser_line(FL_OBJECT* obj, int line) {
    Fl_Browser* b = browser(obj);
    if (!b || line < 1 || line > b->size()) return nullptr;
    return b->text(line);
}

int fl_get_browser_maxline(FL_OBJECT* obj) {
    Fl_Browser* b = browser(obj);
    return b ? b->size() : 0;
}

void fl_select_browser_line(FL_OBJECT* obj, int line) {
    Fl_Browser* b = browser(obj);
    // An out-of-range line is ignored here, the same as in fl_deselect_browser_line.
    if (b && line >= 1 && line <= b->size()) b->select(line, 1);
}

void fl_deselect_browser_line(FL_OBJECT* obj, int line) {
    Fl_Browser* b = browser(obj);
    if (b && line >= 1 && line <= b->size()) b->select(line, 0);
}

void fl_deselect_browser(FL_OBJECT* obj) {
    if (Fl_Browser* b = browser(obj)) b->deselect();
}

int fl_isselected_browser_line(FL_OBJECT* obj, int line) {
    Fl_Browser* b = browser(obj);
    if (!b || line < 1 || line > b->size()) return 0;
    return b->selected(line) ? 1 : 0;
}

void fl_set_browser_fontsize(FL_OBJECT* obj, float size) {
    if (Fl_Browser* b = browser(obj)) {
        // The Forms size is in points and is converted to pixels by pixel_size before FLTK gets
        // it.
        b->textsize(pixel_size(size));
        touch(obj);
    }
}

void fl_set_browser_fontstyle(FL_OBJECT* obj, int style) {
    if (Fl_Browser* b = browser(obj)) {
        b->textfont(font_of_style(style));
        touch(obj);
    }
}

void fl_set_browser_textcolor(FL_OBJECT* obj, int color) {
    if (Fl_Browser* b = browser(obj)) {
        b->textcolor(forms_color(color));
        touch(obj);
    }
}

}  // namespace vornu
