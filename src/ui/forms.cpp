// The forms layer on FLTK: forms and objects, and how they are drawn. Forms coordinates
// (lower-left origin) are turned into FLTK's (top-left) here, colour-map indices into FLTK
// colours, and Forms' idea of an inactive object (it only ignores the mouse, it does not
// change its look) is kept. The loop and the keyboard device queue are in forms_loop.cpp,
// values and browsers in forms_values.cpp.
#include "ui/forms.h"
#include "ui/forms_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Counter.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>


namespace vornu {

namespace {

Fl_Boxtype fltk_box(int boxtype) {
    switch (boxtype) {
        case FORM_NO_BOX: return FL_NO_BOX;
        case FORM_UP_BOX: return FL_UP_BOX;
        case FORM_DOWN_BOX: return FL_DOWN_BOX;
        case FORM_FLAT_BOX: return FL_FLAT_BOX;
        case FORM_BORDER_BOX: return FL_BORDER_BOX;
        case FORM_SHADOW_BOX: return FL_SHADOW_BOX;
        case FORM_FRAME_BOX: return FL_ENGRAVED_BOX;
        case FORM_ROUNDED_BOX: return FL_ROUNDED_BOX;
        case FORM_RFLAT_BOX: return FL_RFLAT_BOX;
        case FORM_RSHADOW_BOX: return FL_RSHADOW_BOX;
        default: return FL_UP_BOX;
    }
}

// Labels of FORM_SHADOW_STYLE: a light colour is edged in black, so that yellow, orange or
// white text stays readable on a grey button; a dark colour is drawn as it is.
constexpr Fl_Labeltype EDGED_LABEL = FL_FREE_LABELTYPE;

// Draws the label as FL_FREE_LABELTYPE. The brightness test uses the 0.299/0.587/0.114 luminance
// weights. Yellow (255,255,0) gives 76.2 + 149.7 = 225.9, above 110, so it gets four one-pixel
// black copies around it plus one at (1,1) before the coloured text. Blue (0,0,255) gives 29.1, so
// it is drawn once.
void draw_edged_label(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
    uchar r, g, b;
    Fl::get_color(label->color, r, g, b);
    fl_font(label->font, label->size);
    if (0.299 * r + 0.587 * g + 0.114 * b > 110.0) {
        fl_color(FL_BLACK);
        static const int offsets[5][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {1, 1}};
        for (const auto& o : offsets) fl_draw(label->value, x + o[0], y + o[1], w, h, align, nullptr, 0);
    }
    fl_color(label->color);
    fl_draw(label->value, x, y, w, h, align, nullptr, 0);
}

// Widens and heightens the plain text size by 2, one pixel each side for the black edge that
// draw_edged_label may add.
void measure_edged_label(const Fl_Label* label, int& w, int& h) {
    fl_font(label->font, label->size);
    fl_measure(label->value, w, h, 0);
    w += 2;
    h += 2;
}

// Events an inactive object refuses. FL_FOCUS is included so that an inactive object cannot take
// the keyboard focus either; enter, leave and move events still reach the widget.
bool is_input_event(int e) {
    switch (e) {
        case FL_PUSH: case FL_DRAG: case FL_RELEASE: case FL_KEYDOWN: case FL_KEYUP:
        case FL_SHORTCUT: case FL_MOUSEWHEEL: case FL_FOCUS:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Turns a Forms point size into FLTK pixels by scaling by 1.25 and rounding half away from zero.
// For example, 10 gives 12.5 and then 13. Anything below 6 is raised to 6, so size 4 (5.0) gives
// 6.
int pixel_size(float forms_size) {
    int s = static_cast<int>(std::lround(forms_size * 1.25f));
    return s < 6 ? 6 : s;
}

// The shadow bit is masked off first, so style 33 (bold plus shadow) still selects bold. Unknown
// styles fall back to plain Helvetica.
Fl_Font font_of_style(int style) {
    switch (style & ~FORM_SHADOW_STYLE) {
        case FORM_BOLD_STYLE: return FL_HELVETICA_BOLD;
        case FORM_ITALIC_STYLE: return FL_HELVETICA_ITALIC;
        case FORM_BOLDITALIC_STYLE: return FL_HELVETICA_BOLD_ITALIC;
        case FORM_FIXED_STYLE: return FL_COURIER;
        default: return FL_HELVETICA;
    }
}

// Indices 0..255 map one to one onto FLTK's colour table; anything outside that range becomes
// black instead of reaching FLTK's RGB colour encoding.
Fl_Color forms_color(int index) {
    if (index < 0 || index > 255) return FL_BLACK;
    return static_cast<Fl_Color>(index);
}

// FLTK's first 256 colours are the classic map (basic colours, the extra eight, the grey
// ramp 32..55 and the colour cube). A few entries that the player uses as channel colours
// are moved so that the twelve channel colours stay apart from each other on white keys,
// black keys and the grey buttons: in the classic map 10 and 100 are both greens, 45 is a
// grey next to 42, 174 a pale peach and 58 too dark to see on a black key.
static void set_forms_colormap() {
    Fl::set_color(static_cast<Fl_Color>(58), 0, 112, 0);      // green (also: pressed buttons)
    Fl::set_color(static_cast<Fl_Color>(10), 255, 96, 176);   // pink
    Fl::set_color(static_cast<Fl_Color>(13), 150, 60, 200);   // violet
    Fl::set_color(static_cast<Fl_Color>(45), 150, 90, 40);    // brown
    Fl::set_color(static_cast<Fl_Color>(174), 255, 136, 0);   // orange
}

// Must run before any form is drawn. Without it, FL_FREE_LABELTYPE has no draw or measure
// function, and the channel colours keep their classic-map values.
void init_forms_drawing() {
    set_forms_colormap();
    Fl::set_labeltype(EDGED_LABEL, draw_edged_label, measure_edged_label);
}

}  // namespace vornu

namespace vornu {

namespace {

// Set by fl_bgn_form and cleared by fl_end_form; add_object and fl_bgn_group do nothing while it
// is null.
FL_FORM* current_form = nullptr;
Fl_Group* current_group = nullptr;
// Objects live as long as the process; the layer keeps every one of them.
std::vector<FL_OBJECT*>& all_objects = *new std::vector<FL_OBJECT*>;

// Forms windows: drawing waits while the form is frozen, and the close button runs the
// form's handler.
class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int w, int h, FL_FORM* f) : Fl_Double_Window(w, h), form(f) {}
    // While the form's freeze count is above zero, the draw is skipped and remembered in
    // missed_draw, so that fl_unfreeze_form can ask for one full redraw. Each real draw is counted
    // for fl_get_form_draw_count.
    void flush() override {
        if (form->freeze > 0) {
            form->missed_draw = true;
            return;
        }
        form->draws++;
        Fl_Double_Window::flush();
    }
    // A file dragged from the desktop: the window takes the drop, and the toolkit then
    // pastes the dropped text (the file's URI) into it.
    int handle(int e) override {
        // Drag-and-drop events are accepted only when the form has a drop handler. Answering 1 to
        // enter, drag and release is what makes the toolkit deliver the data as FL_PASTE, whose
        // text then goes to the handler. Without a handler, every event takes the window's normal
        // path.
        if (form->drop_handler) {
            switch (e) {
                case FL_DND_ENTER:
                case FL_DND_DRAG:
                case FL_DND_RELEASE:
                    return 1;
                case FL_DND_LEAVE:
                    return 1;
                case FL_PASTE:
                    form->drop_handler(Fl::event_text());
                    return 1;
                default:
                    break;
            }
        }
        return Fl_Double_Window::handle(e);
    }
    FL_FORM* form;
};

// Runs for the window manager's close request. FLTK also calls a window's callback for Escape,
// which this skips. An installed atclose handler replaces the default hide.
void window_callback(Fl_Widget*, void* data) {
    FL_FORM* form = static_cast<FL_FORM*>(data);
    // Escape must not close a form; only the window manager's close button does.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (form->atclose)
        form->atclose(form);
    else
        fl_hide_form(form);
}

// An inactive Forms object looks the same and only ignores input.
template <class W>
class Obj : public W {
public:
    Obj(int x, int y, int w, int h, FL_OBJECT* o) : W(x, y, w, h), obj(o) {}
    // Returning 0 leaves the event unused while the widget itself stays FLTK-active, so its
    // colours and label are drawn exactly as for an active object.
    int handle(int e) override {
        if (!obj->active && is_input_event(e)) return 0;
        return W::handle(e);
    }
    FL_OBJECT* obj;
};

// A hidden button takes clicks and is never drawn, pressed or not.
class HiddenButton : public Obj<Fl_Button> {
public:
    HiddenButton(int x, int y, int w, int h, FL_OBJECT* o) : Obj<Fl_Button>(x, y, w, h, o) {}
    void draw() override {}
};

// A Forms counter draws its value on its own colour (FLTK uses the text background).
class CounterObj : public Obj<Fl_Counter> {
public:
    CounterObj(int x, int y, int w, int h, FL_OBJECT* o) : Obj<Fl_Counter>(x, y, w, h, o) {}
    // FLTK draws the counter first, then the value field is painted over in the object's own
    // colour. Each arrow is 15% of the width on a normal counter, which has two arrows per side,
    // and 20% on a simple one. For w = 100, a normal counter gives vx = x + 30 and vw = 40, while
    // a simple one gives x + 20 and 60.
    void draw() override {
        Fl_Counter::draw();
        bool normal = type() == FL_NORMAL_COUNTER;
        int arrow = w() * (normal ? 15 : 20) / 100;
        int vx = x() + (normal ? 2 : 1) * arrow;
        int vw = w() - (normal ? 4 : 2) * arrow;
        draw_box(box(), vx, y(), vw, h(), color());
        char text[128];
        // format() writes the value, with the counter's precision, into the buffer.
        format(text);
        fl_font(textfont(), textsize());
        fl_color(textcolor());
        fl_draw(text, vx, y(), vw, h(), FL_ALIGN_CENTER);
    }
};

class BrowserObj : public Fl_Browser {
public:
    BrowserObj(int x, int y, int w, int h, FL_OBJECT* o) : Fl_Browser(x, y, w, h), obj(o) {}
    // On a press inside the list but off its scrollbars, the line under the mouse is stored before
    // FLTK handles the click, so object_callback can tell which line was clicked. The stored line
    // is 0 below the last line. Multi browsers skip FLTK's own selection handling and use
    // toggle_lines instead.
    int handle(int e) override {
        if (!obj->active && is_input_event(e)) return 0;
        bool on_scrollbar = (scrollbar.visible() && Fl::event_inside(&scrollbar)) ||
                            (hscrollbar.visible() && Fl::event_inside(&hscrollbar));
        if (e == FL_PUSH && Fl::event_inside(this) && !on_scrollbar) {
            void* item = find_item(Fl::event_y());
            obj->pressed_line = item ? lineno(item) : 0;
            if (type() == FL_MULTI_BROWSER) return toggle_lines(e);
        }
        // Drag and release only go to toggle_lines when the press began on a line; otherwise
        // FLTK's browser handles them.
        if ((e == FL_DRAG || e == FL_RELEASE) && type() == FL_MULTI_BROWSER && dragging) return toggle_lines(e);
        return Fl_Browser::handle(e);
    }
    FL_OBJECT* obj;

private:
    // A Forms multi-selection list: a click flips the line under the mouse, and dragging
    // gives the lines passed over the same state.
    int toggle_lines(int e) {
        void* item = find_item(Fl::event_y());
        int line = item ? lineno(item) : 0;
        if (e == FL_PUSH) {
            dragging = line > 0;
            if (!dragging) return 1;
            drag_state = !selected(line);
            select(line, drag_state);
            obj->pressed_line = line;
        } else if (e == FL_DRAG) {
            if (line > 0 && selected(line) != drag_state) select(line, drag_state);
        } else {
            dragging = false;
            do_callback();
        }
        return 1;
    }
    bool dragging = false;
    int drag_state = 0;
};

void object_callback(Fl_Widget*, void* data) {
    FL_OBJECT* obj = static_cast<FL_OBJECT*>(data);
    if (obj->cls == BROWSER) {
        auto* b = static_cast<Fl_Browser*>(obj->widget);
        int line = obj->pressed_line;
        if (line <= 0) line = b->value();
        if (line > 0) obj->last_clicked = b->selected(line) ? line : -line;
    }
    if (obj->callback) obj->callback(obj, obj->argument);
}

// Text objects keep a left or right label inside their box, which is how they show text; other
// classes place it outside beside the widget.
Fl_Align fltk_align(int cls, int align) {
    switch (align) {
        case FORM_ALIGN_TOP: return FL_ALIGN_TOP;
        case FORM_ALIGN_BOTTOM: return FL_ALIGN_BOTTOM;
        case FORM_ALIGN_LEFT:
            return cls == TEXT ? (FL_ALIGN_LEFT | FL_ALIGN_INSIDE) : FL_ALIGN_LEFT;
        case FORM_ALIGN_RIGHT:
            return cls == TEXT ? (FL_ALIGN_RIGHT | FL_ALIGN_INSIDE) : FL_ALIGN_RIGHT;
        default: return FL_ALIGN_CENTER;
    }
}

// col2 means the text colour of a counter, since CounterObj draws its value in textcolor. For
// every other class, it is FLTK's selection colour: a pressed button, a light, or selected lines.
void apply_colors(FL_OBJECT* obj) {
    Fl_Widget* w = obj->widget;
    w->color(forms_color(obj->col1));
    switch (obj->cls) {
        case COUNTER:
            static_cast<Fl_Counter*>(w)->textcolor(forms_color(obj->col2));
            break;
        default:
            w->selection_color(forms_color(obj->col2));
            break;
    }
}

// A hidden button keeps the FL_NO_LABEL set at creation, so a style change cannot make its label
// appear. A centred light button leaves its FLTK alignment untouched.
void apply_label_look(FL_OBJECT* obj) {
    Fl_Widget* w = obj->widget;
    w->labelcolor(forms_color(obj->lcol));
    w->labelsize(pixel_size(obj->lsize));
    w->labelfont(font_of_style(obj->lstyle));
    if (obj->cls != BUTTON || obj->type != FORM_HIDDEN_BUTTON)
        w->labeltype((obj->lstyle & FORM_SHADOW_STYLE) ? EDGED_LABEL : FL_NORMAL_LABEL);
    if (obj->cls != LIGHTBUTTON || obj->align != FORM_ALIGN_CENTER)
        w->align(fltk_align(obj->cls, obj->align));
}

FL_OBJECT* add_object(int cls, int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    FL_FORM* form = current_form;
    if (!form) return nullptr;
    auto* obj = new FL_OBJECT;
    all_objects.push_back(obj);
    obj->cls = cls;
    obj->type = type;
    obj->form = form;
    int left = static_cast<int>(std::lround(x));
    int right = static_cast<int>(std::lround(x + w));
    int top = static_cast<int>(std::lround(form->h - (y + h)));
    int bottom = static_cast<int>(std::lround(form->h - y));
    obj->x = left;
    obj->y = form->h - bottom;
    obj->w = right - left;
    obj->h = bottom - top;
    int X = left, Y = top, W = right - left, H = bottom - top;

    Fl_Widget* widget = nullptr;
    switch (cls) {
        case BOX:
        case TEXT: {
            auto* b = new Obj<Fl_Box>(X, Y, W, H, obj);
            widget = b;
            if (cls == BOX) {
                obj->boxtype = type;
                obj->align = FORM_ALIGN_CENTER;
            } else {
                obj->boxtype = FORM_NO_BOX;
                obj->align = FORM_ALIGN_LEFT;
            }
            obj->col1 = 47;
            obj->col2 = 47;
            break;
        }
        case BUTTON: {
            Fl_Button* b;
            if (type == FORM_TOUCH_BUTTON)
                b = new Obj<Fl_Repeat_Button>(X, Y, W, H, obj);
            else if (type == FORM_HIDDEN_BUTTON)
                b = new HiddenButton(X, Y, W, H, obj);
            else
                b = new Obj<Fl_Button>(X, Y, W, H, obj);
            if (type == FORM_PUSH_BUTTON) b->type(FL_TOGGLE_BUTTON);
            if (type == FORM_RADIO_BUTTON) b->type(FL_RADIO_BUTTON);
            if (type == FORM_HIDDEN_BUTTON) b->labeltype(FL_NO_LABEL);
            obj->boxtype = type == FORM_HIDDEN_BUTTON ? FORM_NO_BOX : FORM_UP_BOX;
            obj->align = FORM_ALIGN_CENTER;
            obj->col1 = 47;
            obj->col2 = 49;
            widget = b;
            break;
        }
        case LIGHTBUTTON: {
            auto* b = new Obj<Fl_Light_Button>(X, Y, W, H, obj);
            b->type(type == FORM_RADIO_BUTTON ? FL_RADIO_BUTTON : FL_TOGGLE_BUTTON);
            obj->boxtype = FORM_UP_BOX;
            obj->align = FORM_ALIGN_CENTER;
            obj->col1 = 47;
            obj->col2 = FORM_YELLOW;
            widget = b;
            break;
        }
        case SLIDER:
        case VALSLIDER: {
            Fl_Slider* s = cls == SLIDER ? static_cast<Fl_Slider*>(new Obj<Fl_Slider>(X, Y, W, H, obj))
                                         : new Obj<Fl_Value_Slider>(X, Y, W, H, obj);
            // The FORM_*_SLIDER values 0..5 are numbered like FLTK's slider types, so the type
            // passes through unchanged.
            s->type(static_cast<uchar>(type));
            s->when(FL_WHEN_CHANGED);
            obj->boxtype = FORM_DOWN_BOX;
            obj->align = FORM_ALIGN_BOTTOM;
            obj->col1 = 47;
            obj->col2 = 47;
            widget = s;
            break;
        }
        case DIAL: {
            auto* d = new Obj<Fl_Dial>(X, Y, W, H, obj);
            d->type(type == FORM_LINE_DIAL ? FL_LINE_DIAL : FL_NORMAL_DIAL);
            // A dial's range is 0..1 unless the values layer changes it. FL_WHEN_CHANGED calls
            // back on every movement, not only on release.
            d->bounds(0.0, 1.0);
            d->when(FL_WHEN_CHANGED);
            obj->boxtype = FORM_DOWN_BOX;
            obj->align = FORM_ALIGN_BOTTOM;
            obj->col1 = 47;
            obj->col2 = 49;
            widget = d;
            break;
        }
        case COUNTER: {
            Fl_Counter* c = new CounterObj(X, Y, W, H, obj);
            c->type(type == FORM_SIMPLE_COUNTER ? FL_SIMPLE_COUNTER : FL_NORMAL_COUNTER);
            // Counter defaults: small step 0.1, large step 1, one decimal shown, and a range wide
            // enough to act as unbounded.
            c->bounds(-1000000.0, 1000000.0);
            c->step(0.1);
            c->lstep(1.0);
            c->precision(1);
            c->when(FL_WHEN_CHANGED);
            obj->boxtype = FORM_DOWN_BOX;
            obj->align = FORM_ALIGN_BOTTOM;
            obj->col1 = 47;
            obj->col2 = 0;
            widget = c;
            break;
        }
        case BROWSER: {
            auto* b = new BrowserObj(X, Y, W, H, obj);
            // The FORM_*_BROWSER values are numbered like FLTK's browser types.
            // FL_WHEN_RELEASE_ALWAYS calls back on each release even when the selection did not
            // change, which keeps last_clicked current.
            b->type(static_cast<uchar>(type));
            b->when(FL_WHEN_RELEASE_ALWAYS);
            b->textsize(pixel_size(10.0f));
            obj->boxtype = FORM_DOWN_BOX;
            obj->align = FORM_ALIGN_BOTTOM;
            obj->col1 = 47;
            obj->col2 = FORM_YELLOW;
            widget = b;
            break;
        }
        default:
            // An unknown class leaves no trace: the object is taken back out of the list before it
            // is freed, and the caller gets null.
            all_objects.pop_back();
            delete obj;
            return nullptr;
    }
    // The widget must be attached before apply_colors and apply_label_look, which both read
    // obj->widget.
    obj->widget = widget;
    widget->box(fltk_box(obj->boxtype));
    widget->copy_label(label ? label : "");
    widget->callback(object_callback, obj);
    apply_colors(obj);
    apply_label_look(obj);
    return obj;
}
int shown_forms = 0;

}  // namespace

// The whole area is drawn, every object in it in creation order, since Forms objects
// overlap (twins at one place, buttons on strips, note displays on keys).
void touch(FL_OBJECT* obj) {
    // FLTK redraws only damaged widgets. Damaging the whole rectangle at window level makes every
    // overlapping object there redraw in creation order, and redraw_label also covers a label
    // drawn outside the box.
    Fl_Widget* w = obj->widget;
    if (Fl_Window* win = w->window())
        win->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
    w->redraw_label();
}

// The dynamic_cast tells form windows apart from other FLTK windows, such as the modal dialogs.
bool is_forms_window(Fl_Window* w) {
    return w && dynamic_cast<FormWindow*>(w) != nullptr;
}

// ---------------------------------------------------------------------------------------
// Forms.

FL_FORM* fl_bgn_form(int type, FL_Coord w, FL_Coord h) {
    auto* form = new FL_FORM;
    form->w = static_cast<int>(std::lround(w));
    form->h = static_cast<int>(std::lround(h));
    // Clearing the current group keeps the new window from being nested inside a form or group
    // still open. The window's constructor then makes itself current, so the objects added next
    // land in it.
    Fl_Group::current(nullptr);
    auto* win = new FormWindow(form->w, form->h, form);
    // FORM_NO_BOX would leave the background unpainted, so it is replaced by a flat box in the
    // default grey. size_range with equal limits makes the window non-resizable.
    win->box(type == FORM_NO_BOX ? FL_FLAT_BOX : fltk_box(type));
    win->color(forms_color(47));
    win->size_range(form->w, form->h, form->w, form->h);
    win->callback(window_callback, form);
    form->window = win;
    current_form = form;
    current_group = nullptr;
    return form;
}

// Closes the window's child list and clears both current pointers, so objects added after this
// call get null until the next fl_bgn_form.
void fl_end_form() {
    if (current_form) current_form->window->end();
    current_form = nullptr;
    current_group = nullptr;
    Fl_Group::current(nullptr);
}

// The group spans the whole form and has no box, so it draws nothing of its own. Its purpose is to
// be the common parent that FLTK uses to decide which radio buttons exclude each other.
FL_OBJECT* fl_bgn_group() {
    if (!current_form) return nullptr;
    auto* obj = new FL_OBJECT;
    all_objects.push_back(obj);
    obj->cls = GROUP;
    obj->form = current_form;
    auto* g = new Fl_Group(0, 0, current_form->w, current_form->h);
    g->box(FL_NO_BOX);
    obj->widget = g;
    obj->w = current_form->w;
    obj->h = current_form->h;
    current_group = g;
    return obj;
}

// Makes the form's window the current group again, so objects created before fl_end_form go back
// into the window.
void fl_end_group() {
    if (current_group) current_group->end();
    current_group = nullptr;
    if (current_form) Fl_Group::current(current_form->window);
}

// Returns 1 at once for a form already on screen, and 0 when 40 forms are counted and this one is
// not among them. MOUSE centres on the pointer, and CENTER centres on the screen. POSITION flips
// the stored lower-left position: with sy = 0, sh = 1080, pos_y = 100 and h = 300, y = 680. Any
// other placement, or POSITION without a stored position, leaves x and y at -1 and lets the window
// manager choose. A chosen position is clamped to the screen.
long fl_show_form(FL_FORM* form, int place, int border, const char* name) {
    if (!form) return 0;
    if (form->window->shown() && form->window->visible()) return 1;
    if (!form->counted && shown_forms >= 40) return 0;
    form->title = name ? name : "";
    form->window->copy_label(form->title.c_str());
    form->window->border(border ? 1 : 0);
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh);
    int x = -1, y = -1;
    if (place == FORM_PLACE_MOUSE) {
        int mx, my;
        Fl::get_mouse(mx, my);
        x = mx - form->w / 2;
        y = my - form->h / 2;
    } else if (place == FORM_PLACE_POSITION && form->position_set) {
        x = sx + form->pos_x;
        y = sy + sh - form->pos_y - form->h;
    } else if (place == FORM_PLACE_CENTER) {
        x = sx + (sw - form->w) / 2;
        y = sy + (sh - form->h) / 2;
    }
    if (x >= 0 || y >= 0) {
        if (x + form->w > sx + sw) x = sx + sw - form->w;
        if (y + form->h > sy + sh) y = sy + sh - form->h;
        if (x < sx) x = sx;
        if (y < sy) y = sy;
        form->window->position(x, y);
    }
    // Every form after the first (the main window) is a dialog of it: the window manager
    // keeps it above the main window and groups it with it.
    static FL_FORM* main_form = nullptr;
    if (!main_form) main_form = form;
    // The first form ever shown is the main form. set_non_modal is only applied before a window's
    // first show, and never to the main form or a modal window.
    if (form != main_form && !form->window->shown() && !form->window->modal()) form->window->set_non_modal();
    form->window->show();
    // counted ensures a form is added to shown_forms only once however often it is shown, and
    // fl_hide_form takes it off again.
    if (!form->counted) {
        form->counted = true;
        shown_forms++;
    }
    return 1;
}

void fl_set_form_title(FL_FORM* form, const char* title) {
    if (!form) return;
    form->title = title ? title : "";
    form->window->copy_label(form->title.c_str());
}

void fl_set_form_drop_handler(FL_FORM* form, void (*handler)(const char* text)) {
    if (form) form->drop_handler = handler;
}

// Fills the toolkit's event text and length as a real paste would, then calls the window's handler
// directly. The result is 1 when the drop handler took the text; without a handler, it is whatever
// the window returns for FL_PASTE.
int fl_drop_text_on_form(FL_FORM* form, const char* text) {
    if (!form || !form->window->shown()) return 0;
    // The toolkit's paste event, as a drop from the desktop delivers it.
    Fl::e_text = const_cast<char*>(text ? text : "");
    Fl::e_length = static_cast<int>(std::strlen(Fl::e_text));
    return form->window->handle(FL_PASTE);
}

// Hiding a form that was never shown still succeeds, and the counter cannot go below zero.
void fl_hide_form(FL_FORM* form) {
    if (!form) return;
    if (form->window->shown()) form->window->hide();
    if (form->counted) {
        form->counted = false;
        if (shown_forms > 0) shown_forms--;
    }
}

// Only stored. It takes effect at the next fl_show_form with FORM_PLACE_POSITION and does not move
// a form already shown.
void fl_set_form_position(FL_FORM* form, FL_Coord x, FL_Coord y) {
    if (!form) return;
    form->position_set = true;
    form->pos_x = static_cast<int>(std::lround(x));
    form->pos_y = static_cast<int>(std::lround(y));
}

void fl_set_form_atclose(FL_FORM* form, void (*handler)(FL_FORM*)) {
    if (form) form->atclose = handler;
}

void fl_freeze_form(FL_FORM* form) {
    if (form) form->freeze++;
}

// Freezes nest: two freezes need two unfreezes. The redraw happens only when the count reaches
// zero and a draw was skipped meanwhile. Unfreezing a form that is not frozen is ignored.
void fl_unfreeze_form(FL_FORM* form) {
    if (!form || form->freeze == 0) return;
    if (--form->freeze == 0 && form->missed_draw) {
        form->missed_draw = false;
        form->window->redraw();
    }
}

int fl_form_is_visible(FL_FORM* form) {
    return form && form->window->shown() && form->window->visible() ? 1 : 0;
}

int fl_form_is_frozen(FL_FORM* form) { return form ? form->freeze : 0; }

FL_FORM* fl_get_object_form(FL_OBJECT* obj) { return obj ? obj->form : nullptr; }

const char* fl_get_form_title(FL_FORM* form) { return form ? form->title.c_str() : ""; }

// The native window id exists only while the window is shown, hence 0 before the first show and
// after hiding.
unsigned long fl_get_form_window(FL_FORM* form) {
    if (!form || !form->window->shown()) return 0;
    return static_cast<unsigned long>(fl_xid(form->window));
}

long fl_get_form_draw_count(FL_FORM* form) { return form ? form->draws : 0; }

// ---------------------------------------------------------------------------------------
// Objects.

FL_OBJECT* fl_add_box(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(BOX, type, x, y, w, h, label);
}
FL_OBJECT* fl_add_text(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(TEXT, type, x, y, w, h, label);
}
FL_OBJECT* fl_add_button(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(BUTTON, type, x, y, w, h, label);
}
FL_OBJECT* fl_add_lightbutton(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(LIGHTBUTTON, type, x, y, w, h, label);
}
FL_OBJECT* fl_add_slider(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    // Sliders get a 0..1 range right after creation, replacing FLTK's default.
    FL_OBJECT* obj = add_object(SLIDER, type, x, y, w, h, label);
    if (obj) fl_set_slider_bounds(obj, 0.0f, 1.0f);
    return obj;
}
FL_OBJECT* fl_add_valslider(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    FL_OBJECT* obj = add_object(VALSLIDER, type, x, y, w, h, label);
    if (obj) fl_set_slider_bounds(obj, 0.0f, 1.0f);
    return obj;
}
FL_OBJECT* fl_add_dial(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(DIAL, type, x, y, w, h, label);
}
FL_OBJECT* fl_add_counter(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(COUNTER, type, x, y, w, h, label);
}
FL_OBJECT* fl_add_browser(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label) {
    return add_object(BROWSER, type, x, y, w, h, label);
}

void fl_set_call_back(FL_OBJECT* obj, FL_CALLBACKPTR callback, long argument) {
    if (!obj) return;
    obj->callback = callback;
    obj->argument = argument;
}

void fl_call_object_callback(FL_OBJECT* obj) {
    if (obj && obj->callback) obj->callback(obj, obj->argument);
}

void fl_set_object_color(FL_OBJECT* obj, int col1, int col2) {
    if (!obj) return;
    obj->col1 = col1;
    obj->col2 = col2;
    apply_colors(obj);
    touch(obj);
}

void fl_set_object_lcol(FL_OBJECT* obj, int lcol) {
    if (!obj) return;
    obj->lcol = lcol;
    apply_label_look(obj);
    touch(obj);
}

void fl_set_object_lsize(FL_OBJECT* obj, float size) {
    if (!obj) return;
    obj->lsize = size;
    apply_label_look(obj);
    touch(obj);
}

void fl_set_object_lstyle(FL_OBJECT* obj, int style) {
    if (!obj) return;
    obj->lstyle = style;
    apply_label_look(obj);
    touch(obj);
}

// The first touch damages the area around the label's old place, and the second covers the new
// one.
void fl_set_object_align(FL_OBJECT* obj, int align) {
    if (!obj) return;
    touch(obj);   // the old label place too
    obj->align = align;
    obj->widget->align(fltk_align(obj->cls, align));
    touch(obj);
}

void fl_set_object_boxtype(FL_OBJECT* obj, int boxtype) {
    if (!obj) return;
    obj->boxtype = boxtype;
    obj->widget->box(fltk_box(boxtype));
    touch(obj);
}

void fl_set_object_label(FL_OBJECT* obj, const char* label) {
    if (!obj) return;
    touch(obj);   // erase the old text where it stood outside the object
    obj->widget->copy_label(label ? label : "");
    touch(obj);
}

void fl_show_object(FL_OBJECT* obj) {
    if (obj && !obj->widget->visible()) {
        obj->widget->show();
        touch(obj);   // objects created later and lying on top are drawn again too
    }
}

void fl_hide_object(FL_OBJECT* obj) {
    // Unlike fl_show_object, there is no touch here.
    if (obj && obj->widget->visible()) obj->widget->hide();
}

// Only the flag changes: Obj and BrowserObj test it per event, so the look stays the same.
void fl_activate_object(FL_OBJECT* obj) {
    if (obj) obj->active = true;
}

void fl_deactivate_object(FL_OBJECT* obj) {
    if (obj) obj->active = false;
}

int fl_get_object_col1(FL_OBJECT* obj) { return obj ? obj->col1 : 0; }
int fl_get_object_col2(FL_OBJECT* obj) { return obj ? obj->col2 : 0; }
int fl_get_object_lcol(FL_OBJECT* obj) { return obj ? obj->lcol : 0; }
const char* fl_get_object_label(FL_OBJECT* obj) {
    const char* l = obj ? obj->widget->label() : nullptr;
    return l ? l : "";
}
int fl_object_is_visible(FL_OBJECT* obj) { return obj && obj->widget->visible() ? 1 : 0; }
int fl_object_is_active(FL_OBJECT* obj) { return obj && obj->active ? 1 : 0; }

// Reports the rounded values stored at creation, in lower-left form coordinates; any null output
// pointer is skipped.
void fl_get_object_geometry(FL_OBJECT* obj, int* x, int* y, int* w, int* h) {
    if (!obj) return;
    if (x) *x = obj->x;
    if (y) *y = obj->y;
    if (w) *w = obj->w;
    if (h) *h = obj->h;
}

}  // namespace vornu
