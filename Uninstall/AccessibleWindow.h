#pragma once

#include <atk/atk.h>
#include <wx/control.h>
#include <wx/toplevel.h>

// How the program's windows present themselves to screen readers and other
// accessibility clients, which read the accessible tree rather than the screen.

// Gives `window` the accessible role `role` (a dialog, or an alert for a
// notice) and makes `text` its description, tied to it both ways, so that a
// screen reader says the text when the window appears. The window's name, its
// visible title, is left as it is.
void describeWindowBy(wxTopLevelWindow& window, AtkRole role, wxControl& text);

// Gives a control that the toolkit leaves nameless (a picture that carries
// meaning, a progress bar) the accessible name that a screen reader says for it.
void nameForScreenReaders(wxWindow& control, const wxString& name);
