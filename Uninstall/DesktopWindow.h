#pragma once

#include <wx/toplevel.h>

// Where the program's windows go and how they leave, the same for each of them.

// Centres the whole window on the screen, window-manager frame included.
void centreOnScreen(wxTopLevelWindow& window);

// Destroys the window now and, with the last window, ends the program, however
// the answer came in.
void closeNow(wxTopLevelWindow& window);
