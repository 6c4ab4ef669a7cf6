// Builds every form of the player once, hidden.
#pragma once

namespace vornu {

void create_the_forms();

}  // namespace vornu
