// The forms layer's loop: opening the display, waiting for events, file descriptors
// watched by the loop, and the keyboard device queue that takes key presses and releases
// of queued devices before any object sees them.
#include <FL/Fl.H>
#include <FL/x.H>

#include <deque>

#include "core/stop.h"
#include "ui/forms.h"
#include "ui/forms_internal.h"

namespace vornu {

namespace {

// The keyboard device queue.
struct QueuedEvent {
    long device;
    short value;
};
std::deque<QueuedEvent> device_queue;
bool device_queued[256];
bool device_down[256];   // the last event queued for the device was a press

struct KeyDevice {
    int key;
    long device;
};
constexpr KeyDevice key_devices[24] = {
    {'2', 14}, {'4', 22}, {'5', 23}, {'7', 31}, {'8', 38}, {'9', 39}, {'d', 18}, {'f', 19},
    {'h', 27}, {'j', 34}, {'q', 10}, {'w', 16}, {'e', 17}, {'r', 24}, {'t', 25}, {'y', 32},
    {'u', 33}, {'i', 40}, {'z', 20}, {'x', 21}, {'c', 28}, {'v', 29}, {'b', 36}, {'n', 37},
};

// Key presses and releases of queued devices go to the queue before any widget sees them.
int dispatch(int event, Fl_Window* window) {
    if ((event == FL_KEYDOWN || event == FL_KEYUP) && is_forms_window(window)) {
        long device = fl_device_of_key(Fl::event_key());
        if (device > 0 && device < 256 && device_queued[device]) {
            // A held key's auto-repeat can arrive as a release and a new press; a release
            // while the key is still down is such a repeat and is dropped.
            if (event == FL_KEYUP && Fl::get_key(Fl::event_key())) return 1;
            // A key found up before its release came (fl_qrelease_lost_keys) has its
            // release queued already.
            if (event == FL_KEYUP && !device_down[device]) return 1;
            fl_qenter(device, event == FL_KEYDOWN ? 1 : 0);
            return 1;
        }
    }
    return Fl::handle_(event, window);
}

// A watched descriptor's callback; it is watched for the rest of the process.
struct IoCallback {
    int fd;
    void (*fn)(int, void*);
    void* data;
};

void io_trampoline(int fd, void* data) {
    auto* cb = static_cast<IoCallback*>(data);
    cb->fn(fd, cb->data);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Loop.

int fl_init() {
    static int opened = 0;
    if (opened) return 1;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    fl_open_display(d);
    init_forms_drawing();
    Fl::event_dispatch(dispatch);
    Fl::visible_focus(0);   // no keyboard focus boxes: Forms objects take no focus
    // The desktop finds the program's windows by this class (the desktop entry's
    // StartupWMClass), not by FLTK's default.
    Fl_Window::default_xclass("vornu");
    opened = 1;
    return 1;
}

void fl_set_graphics_mode(int, int) {}
void fl_show_errors(int) {}

FL_OBJECT* fl_do_forms() {
    Fl::wait();
    return nullptr;
}

FL_OBJECT* fl_check_forms() {
    Fl::check();
    return nullptr;
}

FL_OBJECT* fl_wait_forms(double seconds) {
    Fl::wait(seconds);
    return nullptr;
}

void fl_add_io_callback(int fd, void (*fn)(int, void*), void* data) {
    auto* cb = new IoCallback{fd, fn, data};
    Fl::add_fd(fd, FL_READ, io_trampoline, cb);
}

void fl_qdevice(long device) {
    if (device > 0 && device < 256) device_queued[device] = true;
}

void fl_unqdevice(long device) {
    if (device > 0 && device < 256) device_queued[device] = false;
}

long fl_qread(short* value) {
    while (device_queue.empty()) {
        if (stop_flag) {
            if (value) *value = 0;
            return 0;
        }
        Fl::wait(0.1);
    }
    QueuedEvent e = device_queue.front();
    device_queue.pop_front();
    if (value) *value = e.value;
    return e.device;
}

long fl_qtest() {
    Fl::check();
    return device_queue.empty() ? 0 : device_queue.front().device;
}

long fl_qpeek() { return device_queue.empty() ? 0 : device_queue.front().device; }

void fl_wait_events(double seconds) { Fl::wait(seconds > 0.0 ? seconds : 0.0); }

void fl_add_timeout(double seconds, void (*fn)(void*), void* data) { Fl::add_timeout(seconds, fn, data); }

void fl_qreset() {
    device_queue.clear();
    for (bool& down : device_down) down = false;
}

long fl_device_of_key(int keysym) {
    for (const auto& k : key_devices)
        if (k.key == keysym) return k.device;
    return 0;
}

void fl_qenter(long device, short value) {
    if (device > 0 && device < 256) device_down[device] = value != 0;
    device_queue.push_back({device, value});
}

void fl_qrelease_lost_keys() {
    for (const auto& k : key_devices)
        if (device_down[k.device] && device_queued[k.device] && !Fl::get_key(k.key)) fl_qenter(k.device, 0);
}

}  // namespace vornu
