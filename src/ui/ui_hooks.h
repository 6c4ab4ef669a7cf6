// Installs the engine's user-interface hooks on the real window.
#pragma once

namespace vornu {

void InstallWindowHooks();

}  // namespace vornu
