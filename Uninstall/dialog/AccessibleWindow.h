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

// Presents `area`, a scrolling area that takes the focus so that the keyboard
// can scroll it, as a scroll pane named by the text it holds: a screen reader
// reads the text when the area gets the focus.
void presentScrollingText(wxWindow& area, const wxString& text);

// Gives the keyboard focus to a control that takes no input (a progress bar),
// for a window that has nothing else to focus: a screen reader then announces
// the control, by its name, when the window appears.
void holdFocus(wxWindow& control);

// Presents `bar`, a progress bar that pulses, as one of unknown progress: a
// screen reader reads it by its name, not by a percentage.
void presentAsPulsing(wxWindow& bar);
