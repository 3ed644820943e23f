#pragma once

#include <wx/stattext.h>

// Texts that wrap to the room they are given, for the windows that must fit
// small screens and large text.

// Makes `text` wrap at `width` and gives it the size it then takes: the
// toolkit's best size is the unwrapped one, and GTK does not answer for a
// width it has not been given yet. Words wrap, and a word longer than the
// line (a long path) breaks where it must; a text that fits is not wrapped.
// Every line takes the height of the tallest, so that an area can show whole
// lines.
void wrapAt(wxStaticText& text, int width);

// The width of `count` of the text's own characters as they are drawn, on
// average: Chinese and Japanese ones are about twice as wide as Latin ones.
int widthOfCharacters(wxStaticText& text, int count);

// The height of one line of `text` as it is drawn (of its tallest line).
int lineHeight(wxStaticText& text);

// The height that the lines of `text`, wrapped at `width`, take down to the
// last one that fits whole within `height`.
int wholeLinesWithin(wxStaticText& text, int width, int height);
