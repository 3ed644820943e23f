#include "Uninstall/dialog/DesktopWindow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/display.h>

namespace {

// What the desktop adds around a window: a title bar with its frame above and
// below, and a border beside.
constexpr int kDecorationLines = 2;
constexpr int kDecorationColumns = 1;

} // namespace

void centreOnScreen(wxTopLevelWindow& window) {
    // GTK centres the window itself, from its own size, when it is first shown.
    // An X11 window manager then puts its frame where the window asks to be:
    // with the default north-west gravity the frame's corner would go to the
    // window's corner, leaving the window half a title bar low; with centre
    // gravity the frame's middle goes to the window's middle. The toolkit's own
    // centring is not used: it counts the frame once it has seen one, which
    // with centre gravity would count it twice. Wayland compositors place
    // windows themselves, so nothing is asked there: GTK would look for the
    // monitor under the pointer, which a compositor without an input seat
    // does not have.
    GtkWindow* gtkWindow = GTK_WINDOW(window.GetHandle());
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(gtkWindow)))) {
        return;
    }
    gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_CENTER);
    gtk_window_set_position(gtkWindow, GTK_WIN_POS_CENTER);
}

wxSize roomOnScreen(wxTopLevelWindow& window) {
    const wxRect workArea = wxDisplay(&window).GetClientArea();
    // The toolkit knows the frame once an X11 window manager has framed one
    // of the program's windows; otherwise it is reckoned in lines of text.
    const wxSize frame = window.GetSize() - window.GetClientSize();
    const int line = window.GetCharHeight();
    return wxSize(workArea.width - (frame.x > 0 ? frame.x : kDecorationColumns * line),
                  workArea.height - (frame.y > 0 ? frame.y : kDecorationLines * line));
}

void keepFocusOff(wxWindow& window) {
    window.DisableFocusFromKeyboard();
    if (window.m_wxwindow != nullptr) {
        gtk_widget_set_can_focus(window.m_wxwindow, FALSE);
    }
    // A window that scrolls is drawn inside a GTK scrolled window, which Tab
    // would otherwise reach as a nameless scroll pane.
    if (!window.IsTopLevel()) {
        gtk_widget_set_can_focus(window.GetHandle(), FALSE);
    }
}

namespace {

void dropSeatlessKeymapReport(const gchar* domain, GLogLevelFlags level, const gchar* message,
                              gpointer /*unused*/) {
    if (g_strcmp0(message, "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed") == 0) {
        return;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

} // namespace

void dropSeatlessKeymapReports() {
    g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, dropSeatlessKeymapReport, nullptr);
}

void closeNow(wxTopLevelWindow& window) {
    // Destroy only queues the window for deletion at the next idle time, and
    // the program ends when the last window is deleted. The toolkit wakes idle
    // processing after input events; an accessibility action is a D-Bus call,
    // not an input event, so nothing else would wake it.
    window.Destroy();
    wxWakeUpIdle();
}
