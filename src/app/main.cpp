// vornu: the MIDI player with its window.
#include <cstdio>

#include "app/startup.h"
#include "player/engine.h"
#include "ui/event_loop.h"

int main(int argc, char** argv) {
    // Messages reach a pipe line by line, as they reach a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The one engine of the window, bound to the thread that runs the window.
    vornu::scoped_engine engine;
    switch (vornu::StartUp(argc, argv)) {
        case vornu::STARTUP_NO_DISPLAY: return 1;
        case vornu::STARTUP_NO_DIRECTORY: return 0;
        case vornu::STARTUP_READY: break;
    }
    vornu::RunEventLoop();
}
