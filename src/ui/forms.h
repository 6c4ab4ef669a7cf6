// The forms layer: the calls the user interface is written against, implemented on FLTK
// widgets in forms*.cpp (the only files that include FLTK headers).
//
// Conventions of the layer:
// - Coordinates are pixels from the lower-left corner of the form (y grows upward);
//   fractional values are rounded.
// - Colours are indices of the classic colour map: 0..7 black, red, green, yellow, blue,
//   magenta, cyan, white; 8..15 the extra map colours; 32..55 a grey ramp from black to
//   white; 56..255 a 5 x 8 x 5 colour cube.
// - A callback receives the object and the long argument given to fl_set_call_back.
// - Constants carry the prefix FORM_ so that they can never meet FLTK's own macros.
#pragma once

namespace vornu {

struct FL_FORM;     // a window built with fl_bgn_form ... fl_end_form
struct FL_OBJECT;   // one object of a form

using FL_CALLBACKPTR = void (*)(FL_OBJECT*, long);
using FL_Coord = float;

// Box types (fl_bgn_form, fl_add_box, fl_set_object_boxtype).
enum : int {
    FORM_NO_BOX = 0,
    FORM_UP_BOX = 1,
    FORM_DOWN_BOX = 2,
    FORM_FLAT_BOX = 3,
    FORM_BORDER_BOX = 4,
    FORM_SHADOW_BOX = 5,
    FORM_FRAME_BOX = 6,
    FORM_ROUNDED_BOX = 7,
    FORM_RFLAT_BOX = 8,
    FORM_RSHADOW_BOX = 9,
};

// Button types (fl_add_button, fl_add_lightbutton).
enum : int {
    FORM_NORMAL_BUTTON = 0,   // acts on release
    FORM_PUSH_BUTTON = 1,     // toggles: stays pressed until pressed again
    FORM_RADIO_BUTTON = 2,    // one pressed per group (fl_bgn_group .. fl_end_group)
    FORM_HIDDEN_BUTTON = 3,   // invisible, takes clicks over its area
    FORM_TOUCH_BUTTON = 4,    // calls back while held
};

// Slider types (fl_add_slider, fl_add_valslider).
enum : int {
    FORM_VERT_SLIDER = 0,
    FORM_HOR_SLIDER = 1,
    FORM_VERT_FILL_SLIDER = 2,
    FORM_HOR_FILL_SLIDER = 3,
    FORM_VERT_NICE_SLIDER = 4,
    FORM_HOR_NICE_SLIDER = 5,
};

// Browser types (fl_add_browser).
enum : int {
    FORM_NORMAL_BROWSER = 0,   // read-only
    FORM_SELECT_BROWSER = 1,   // one line selected by a click
    FORM_HOLD_BROWSER = 2,     // one line selected, the selection stays
    FORM_MULTI_BROWSER = 3,    // any number of lines selected
};

// Counter, dial and text types.
enum : int {
    FORM_NORMAL_COUNTER = 0,
    FORM_SIMPLE_COUNTER = 1,   // single arrows only
    FORM_NORMAL_DIAL = 0,
    FORM_LINE_DIAL = 1,
    FORM_NORMAL_TEXT = 0,
};

// Label alignment (fl_set_object_align).
enum : int {
    FORM_ALIGN_TOP = 0,
    FORM_ALIGN_BOTTOM = 1,
    FORM_ALIGN_LEFT = 2,
    FORM_ALIGN_RIGHT = 3,
    FORM_ALIGN_CENTER = 4,
};

// Label styles (fl_set_object_lstyle).
enum : int {
    FORM_NORMAL_STYLE = 0,
    FORM_BOLD_STYLE = 1,
    FORM_ITALIC_STYLE = 2,
    FORM_BOLDITALIC_STYLE = 3,
    FORM_FIXED_STYLE = 4,
    FORM_SHADOW_STYLE = 32,   // added to a style: a light label colour is edged in black
};

// Where fl_show_form puts a form.
enum : int {
    FORM_PLACE_FREE = 0,
    FORM_PLACE_SIZE = 1,
    FORM_PLACE_ASPECT = 2,
    FORM_PLACE_MOUSE = 3,      // centred on the mouse
    FORM_PLACE_CENTER = 4,     // centred on the screen
    FORM_PLACE_POSITION = 5,   // at the position set with fl_set_form_position
};

// Border argument of fl_show_form.
enum : int {
    FORM_NOBORDER = 0,
    FORM_FULLBORDER = 1,
};

// Colour-map indices with names.
enum : int {
    FORM_BLACK = 0,
    FORM_RED = 1,
    FORM_GREEN = 2,
    FORM_YELLOW = 3,
    FORM_BLUE = 4,
    FORM_MAGENTA = 5,
    FORM_CYAN = 6,
    FORM_WHITE = 7,
    FORM_COL1 = 47,            // the default object colour
};

// ---------------------------------------------------------------------------------------
// Loop and toolkit.

// Opens the display. Returns 1, or 0 when no display can be opened (nothing else works then).
int fl_init();
void fl_set_graphics_mode(int rgb, int doublebuf);   // accepted; FLTK chooses its own visual
void fl_show_errors(int show);                       // accepted; toolkit errors are not shown

// Waits for events once and runs the callbacks they trigger; returns after that (the
// caller loops). Returns null (no object is ever handed back instead of calling back).
FL_OBJECT* fl_do_forms();
// Runs the callbacks of pending events and returns at once.
FL_OBJECT* fl_check_forms();
// Waits for events as fl_do_forms, but at most `seconds`.
FL_OBJECT* fl_wait_forms(double seconds);

// Calls fn(fd, data) whenever fd becomes readable while the loop waits (the stop pipe).
void fl_add_io_callback(int fd, void (*fn)(int fd, void* data), void* data);

// Keyboard device queue of the main window. Device codes are those of the computer-keyboard
// synthesizer's table (2 -> 14, 4 -> 22, ..., q -> 10, w -> 16, ..., n -> 37).
void fl_qdevice(long device);      // key presses and releases of this device are queued
void fl_unqdevice(long device);    // no longer queued (events already queued stay)
// Takes the next queued event: returns its device and puts 1 (press) or 0 (release) in
// *value. Waits for one while the queue is empty, running form callbacks meanwhile; returns
// 0 (and *value 0) if the stop flag is raised while it waits.
long fl_qread(short* value);
// Runs pending callbacks (as fl_check_forms), then returns the device of the next queued
// event without taking it, or 0 when the queue is empty.
long fl_qtest();
// The device of the next queued event without running the toolkit, or 0 when the queue is
// empty (a loop that runs the toolkit itself while it waits).
long fl_qpeek();
// Waits up to the given seconds for events and runs the callbacks they trigger; returns
// early once an event was handled.
void fl_wait_events(double seconds);
// Calls fn(data) once, after the given seconds, from inside the toolkit's wait.
void fl_add_timeout(double seconds, void (*fn)(void* data), void* data);
void fl_qreset();                  // empties the queue
// Device code of an X11 key symbol (as FLTK reports it), or 0 for keys outside the table.
long fl_device_of_key(int keysym);
// Puts an event into the queue as a key would (tests; the window's handler uses it too).
void fl_qenter(long device, short value);
// Queues a release for every queued device whose last event was a press while its key is
// up: a key released while another window had the focus never reached this one.
void fl_qrelease_lost_keys();

// ---------------------------------------------------------------------------------------
// Forms.

FL_FORM* fl_bgn_form(int type, FL_Coord w, FL_Coord h);   // type: a box type for the background
void fl_end_form();
FL_OBJECT* fl_bgn_group();   // radio buttons between these two form one group
void fl_end_group();

// Shows a form: place FORM_PLACE_*, border 1 for a window frame, title the window title.
// A form already shown is left as it is. At most 40 forms are shown at once.
long fl_show_form(FL_FORM* form, int place, int border, const char* name);
void fl_hide_form(FL_FORM* form);
// Screen position of the form's lower-left corner, from the screen's lower-left corner.
void fl_set_form_position(FL_FORM* form, FL_Coord x, FL_Coord y);
// What the window manager's close button does: by default the form is hidden; with a
// handler installed the handler runs instead.
void fl_set_form_atclose(FL_FORM* form, void (*handler)(FL_FORM* form));
// Changes made between these two are drawn once, at the unfreeze. Nests.
void fl_freeze_form(FL_FORM* form);
void fl_unfreeze_form(FL_FORM* form);
int fl_form_is_visible(FL_FORM* form);          // 1 while shown
int fl_form_is_frozen(FL_FORM* form);           // freeze depth
FL_FORM* fl_get_object_form(FL_OBJECT* obj);    // the form that holds the object
const char* fl_get_form_title(FL_FORM* form);   // title given at the last fl_show_form
// Changes the title of a form, shown or not.
void fl_set_form_title(FL_FORM* form, const char* title);
// Text dropped on the form from the desktop (a file's URI, one per line) goes to handler.
void fl_set_form_drop_handler(FL_FORM* form, void (*handler)(const char* text));
// Delivers text to a shown form through the toolkit's paste event, as a drop does;
// returns 1 when the form took it. For tests.
int fl_drop_text_on_form(FL_FORM* form, const char* text);
// Window of a form as the platform knows it (X11 window id), 0 while hidden.
unsigned long fl_get_form_window(FL_FORM* form);

// ---------------------------------------------------------------------------------------
// Objects. (type, x, y, w, h, label); x, y of the object's lower-left corner in the form.

FL_OBJECT* fl_add_box(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_text(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_button(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_lightbutton(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_slider(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_valslider(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_dial(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_counter(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);
FL_OBJECT* fl_add_browser(int type, FL_Coord x, FL_Coord y, FL_Coord w, FL_Coord h, const char* label);

void fl_set_call_back(FL_OBJECT* obj, FL_CALLBACKPTR callback, long argument);
// Runs the object's callback as a click would (no-op without one). Tests use it.
void fl_call_object_callback(FL_OBJECT* obj);

void fl_set_object_color(FL_OBJECT* obj, int col1, int col2);   // body, and selected/lit colour
void fl_set_object_lcol(FL_OBJECT* obj, int lcol);              // label colour
void fl_set_object_lsize(FL_OBJECT* obj, float size);           // label size in points
void fl_set_object_lstyle(FL_OBJECT* obj, int style);           // FORM_*_STYLE
void fl_set_object_align(FL_OBJECT* obj, int align);            // FORM_ALIGN_*
void fl_set_object_boxtype(FL_OBJECT* obj, int boxtype);        // FORM_*_BOX
void fl_set_object_label(FL_OBJECT* obj, const char* label);    // copies the text
void fl_show_object(FL_OBJECT* obj);
void fl_hide_object(FL_OBJECT* obj);
void fl_activate_object(FL_OBJECT* obj);
void fl_deactivate_object(FL_OBJECT* obj);

// What an object is now (the window's own code and the tests read these).
int fl_get_object_col1(FL_OBJECT* obj);
int fl_get_object_col2(FL_OBJECT* obj);
int fl_get_object_lcol(FL_OBJECT* obj);
const char* fl_get_object_label(FL_OBJECT* obj);
int fl_object_is_visible(FL_OBJECT* obj);   // shown (its form may still be hidden)
int fl_object_is_active(FL_OBJECT* obj);
// Position and size in form coordinates (lower-left origin), as rounded by the layer.
void fl_get_object_geometry(FL_OBJECT* obj, int* x, int* y, int* w, int* h);

// ---------------------------------------------------------------------------------------
// Values.

void fl_set_button(FL_OBJECT* obj, int pushed);
int fl_get_button(FL_OBJECT* obj);

void fl_set_slider_bounds(FL_OBJECT* obj, float min, float max);
void fl_get_slider_bounds(FL_OBJECT* obj, float* min, float* max);
void fl_set_slider_step(FL_OBJECT* obj, float step);
void fl_set_slider_precision(FL_OBJECT* obj, int digits);
void fl_set_slider_value(FL_OBJECT* obj, float value);
float fl_get_slider_value(FL_OBJECT* obj);

void fl_set_dial_value(FL_OBJECT* obj, float value);
float fl_get_dial_value(FL_OBJECT* obj);

void fl_set_counter_bounds(FL_OBJECT* obj, float min, float max);
void fl_set_counter_step(FL_OBJECT* obj, float small_step, float large_step);
void fl_set_counter_precision(FL_OBJECT* obj, int digits);
void fl_set_counter_value(FL_OBJECT* obj, float value);
float fl_get_counter_value(FL_OBJECT* obj);

// ---------------------------------------------------------------------------------------
// Browsers. Lines are numbered from 1. A line may begin with "@C<index>" to be drawn in
// that colour (FLTK's own format characters; "@@" for a literal "@").

void fl_clear_browser(FL_OBJECT* obj);
void fl_add_browser_line(FL_OBJECT* obj, const char* line);              // copies
void fl_replace_browser_line(FL_OBJECT* obj, int line, const char* text);
// The line last clicked, negative when that click deselected it, 0 before any click.
int fl_get_browser(FL_OBJECT* obj);
const char* fl_get_browser_line(FL_OBJECT* obj, int line);   // null outside 1..maxline
int fl_get_browser_maxline(FL_OBJECT* obj);
void fl_select_browser_line(FL_OBJECT* obj, int line);
void fl_deselect_browser_line(FL_OBJECT* obj, int line);
void fl_deselect_browser(FL_OBJECT* obj);
int fl_isselected_browser_line(FL_OBJECT* obj, int line);
void fl_set_browser_fontsize(FL_OBJECT* obj, float size);
void fl_set_browser_fontstyle(FL_OBJECT* obj, int style);
// Colour of the lines' text (default: the label colour at creation, black).
void fl_set_browser_textcolor(FL_OBJECT* obj, int color);

// ---------------------------------------------------------------------------------------
// Modal dialogs.

// A message box with three lines (and a fourth when line4 is given) and an OK button;
// returns when OK is pressed. The box is as wide as its longest line needs.
void fl_show_message(const char* line1, const char* line2, const char* line3, const char* line4 = nullptr);
// Asks for a file. Returns directory + "/" (unless the directory ends in one) + file name in
// a buffer of the layer (valid until the next call), or null if cancelled. An empty or null
// directory or pattern keeps the last one (at first "." and "*"); the chosen file's
// directory becomes the last directory.
const char* fl_show_file_selector(const char* message, const char* directory,
                                  const char* pattern, const char* deflt);
// The same for a file to be written: a name that does not exist yet may be chosen.
const char* fl_show_file_selector_to_write(const char* message, const char* directory,
                                           const char* pattern, const char* deflt);
const char* fl_get_directory();   // the directory the next selector starts in
const char* fl_get_pattern();     // its pattern

// Tests answer the modal dialogs without a person: while a responder is installed the
// dialog is not shown. The message responder receives the lines (an empty fourth when the
// box has three); the file responder
// receives the message, directory, pattern and default in effect and returns the chosen
// file name (relative to that directory) or null to cancel.
using MessageResponder = void (*)(const char* line1, const char* line2, const char* line3, const char* line4);
using FileResponder = const char* (*)(const char* message, const char* directory,
                                      const char* pattern, const char* deflt);
void fl_set_message_responder(MessageResponder responder);   // null: show the real dialog
void fl_set_file_responder(FileResponder responder);

// Number of times the form's window has been drawn (tests check that a frozen form is not
// drawn until it is unfrozen).
long fl_get_form_draw_count(FL_FORM* form);

}  // namespace vornu
