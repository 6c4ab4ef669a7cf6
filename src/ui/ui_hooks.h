// Installs the engine's user-interface hooks (app/hooks.h, app/preferences.h) on the real
// window.
#pragma once

namespace vornu {

void InstallWindowHooks();

}  // namespace vornu
