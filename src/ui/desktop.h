// The player on a desktop: the window's title names the loaded song, a song file dropped
// on the main window loads, and a load that left notes without a patch says so in the
// information window.
#pragma once
#include <string>

namespace vornu {

// Installs the main window's drop handler (after the forms exist).
void InstallDesktopIntegration();

// The last step of every song load: the title "Vornu - NAME" and the missing-patch lines.
void ShowLoadedSongOnDesktop();
// After a load that left no song: the title "Vornu" again.
void ShowNoSongOnDesktop();

// The local path of the first file in a drop's text (file:// URIs or plain paths, one per
// line, percent-escapes decoded); empty when it names no local file.
std::string DroppedPath(const char* text);

// Loads a dropped file as Load mid would (the loader rule while a song plays included).
void SongDropped(const char* text);

}  // namespace vornu
