// Measures how long a click takes to show on screen: clicks a point of a window (a button
// press and release sent to it) and reads a region of the window until its pixels change,
// COUNT times, INTERVAL_MS apart. Prints one line per click with the milliseconds it took
// and a last line "max MS"; a click that changes nothing within two seconds counts as
// 2000 ms. Exit status 0, or 1 when the window cannot be read.
//   toggle_latency WINDOW X Y REGION_W REGION_H REGION_X REGION_Y COUNT INTERVAL_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// The region's pixels, row by row; empty when it cannot be read.
std::vector<unsigned long> grab(Display* d, Window w, int x, int y, int width, int height) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++) pixels.push_back(XGetPixel(image, col, row));
    XDestroyImage(image);
    return pixels;
}

// A press or a release of button 1 at (x, y) of the window, as the server would send it.
void send_button(Display* d, Window w, int x, int y, bool press) {
    Window child = 0;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = d;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = root_x;
    e.xbutton.y_root = root_y;
    e.xbutton.state = press ? 0 : Button1Mask;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(d, w, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr, "usage: toggle_latency WINDOW X Y REGION_W REGION_H REGION_X REGION_Y COUNT INTERVAL_MS\n");
        return 2;
    }
    const Window w = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const int rw = std::atoi(argv[4]), rh = std::atoi(argv[5]), rx = std::atoi(argv[6]), ry = std::atoi(argv[7]);
    const int count = std::atoi(argv[8]);
    const int interval_ms = std::atoi(argv[9]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "toggle_latency: no display\n");
        return 1;
    }
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);

    double worst = 0.0;
    for (int i = 0; i < count; i++) {
        const std::vector<unsigned long> before = grab(d, w, rx, ry, rw, rh);
        if (before.empty()) {
            std::fprintf(stderr, "toggle_latency: cannot read the window\n");
            return 1;
        }
        const auto sent = clock_type::now();
        send_button(d, w, x, y, true);
        send_button(d, w, x, y, false);
        XFlush(d);
        double ms = 2000.0;
        for (;;) {
            const double elapsed = std::chrono::duration<double, std::milli>(clock_type::now() - sent).count();
            if (elapsed >= 2000.0) break;
            if (grab(d, w, rx, ry, rw, rh) != before) {
                ms = elapsed;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::printf("click %d: %.1f ms\n", i + 1, ms);
        if (ms > worst) worst = ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
    std::printf("max %.1f\n", worst);
    XCloseDisplay(d);
    return 0;
}
