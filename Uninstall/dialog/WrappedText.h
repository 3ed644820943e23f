#pragma once

#include <wx/stattext.h>

// Texts that wrap to the room they are given, for the windows that must fit
// small screens and large text.

// Makes `text` wrap at `width` and gives it the size it then takes: the
// toolkit's best size is the unwrapped one, and GTK does not answer for a
// width it has not been given yet. Words wrap, and a word longer than the
// line (a long path) breaks where it must. A text that fits keeps its size.
void wrapAt(wxStaticText& text, int width);

// The height of one line of `text` as it is drawn.
int lineHeight(wxStaticText& text);
