#pragma once

#include <wx/toplevel.h>

// Where the program's windows go and how they leave, the same for each of them.

// Centres the whole window on the screen, window-manager frame included, on
// X11; on Wayland the compositor places windows.
void centreOnScreen(wxTopLevelWindow& window);

// The room that `window`'s content may take on the screen: the work area less
// what the desktop adds around the window (title bar, frame, shadow). Where
// the toolkit has not learnt that from an X11 window manager (before the
// first window shows, and on Wayland always) it is reckoned as two lines of
// the window's text, which scale with the font and the screen.
wxSize roomOnScreen(wxTopLevelWindow& window);

// Keeps the keyboard focus off `window`, a container that says nothing itself:
// a screen reader would announce it as a nameless panel.
void keepFocusOff(wxWindow& window);

// Destroys the window now and, with the last window, ends the program, however
// the answer came in.
void closeNow(wxTopLevelWindow& window);

// On a Wayland compositor without an input seat GTK still looks up the
// keyboard's keymap (when it starts and when the toolkit measures a standard
// button) and reports each lookup as a failed assertion on standard error.
// Call before the toolkit starts: that one report is dropped, every other
// message of GTK goes out as before.
void dropSeatlessKeymapReports();
