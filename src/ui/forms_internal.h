// Shared between the forms layer's own files (forms*.cpp); includes FLTK, so nothing
// outside the layer may include it.
#pragma once
#include <FL/Enumerations.H>

namespace vornu {

// The FLTK colour of a colour-map index.
Fl_Color forms_color(int index);

}  // namespace vornu
