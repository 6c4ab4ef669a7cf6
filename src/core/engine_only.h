// Forced into every source file of the engine libraries (core, song, instruments, synth)
// by the build. The engine reaches the window and the sound device only through its
// hooks: a file that includes FLTK or SDL (directly or through another header) stops the
// build here instead of linking the toolkit into vornu-render.
#pragma once
#pragma GCC poison FL_EXPORT Fl_Widget SDLCALL SDL_Init
