// The engine bound to each thread.
#include "core/engine_parts.h"

namespace vornu {

__thread engine_parts bound_parts __attribute__((tls_model("initial-exec")));

}  // namespace vornu
