/*
 * Sets names, roles and relations on the ATK objects of GTK widgets, reached through the toolkit's
 * native handles, so a window must already be created when it is passed in.
 */
#include "Uninstall/dialog/AccessibleWindow.h"

#include <gtk/gtk.h>

namespace {

AtkObject* accessibleOf(wxWindow& window) {
    return gtk_widget_get_accessible(window.GetHandle());
}

void relate(AtkObject* from, AtkRelationType type, AtkObject* to) {
    // The set comes with a reference of its own, released below; changing it changes what the
    // object itself reports.
    AtkRelationSet* relations = atk_object_ref_relation_set(from);
    if (!atk_relation_set_contains_target(relations, type, to)) {
        atk_relation_set_add_relation_by_type(relations, type, to);
    }
    g_object_unref(relations);
}

} // namespace

void describeWindowBy(wxTopLevelWindow& window, AtkRole role, wxControl& text) {
    AtkObject* windowObject = accessibleOf(window);
    AtkObject* textObject = accessibleOf(text);
    atk_object_set_role(windowObject, role);
    atk_object_set_description(windowObject, text.GetLabelText().utf8_str());
    relate(windowObject, ATK_RELATION_DESCRIBED_BY, textObject);
    relate(textObject, ATK_RELATION_DESCRIPTION_FOR, windowObject);
}

void nameForScreenReaders(wxWindow& control, const wxString& name) {
    atk_object_set_name(accessibleOf(control), name.utf8_str());
    // A window that the toolkit draws itself takes the focus in an inner
    // widget, which is what a screen reader announces when it has it.
    if (control.m_wxwindow != nullptr) {
        atk_object_set_name(gtk_widget_get_accessible(control.m_wxwindow), name.utf8_str());
    }
}

void presentScrollingText(wxWindow& area, const wxString& text) {
    nameForScreenReaders(area, text);
    // The role goes on the inner widget, which takes the focus, so the area must have one.
    atk_object_set_role(gtk_widget_get_accessible(area.m_wxwindow), ATK_ROLE_SCROLL_PANE);
}

void holdFocus(wxWindow& control) {
    // Must precede the grab: GTK gives no focus to a widget that cannot take it.
    gtk_widget_set_can_focus(control.GetHandle(), TRUE);
    gtk_widget_grab_focus(control.GetHandle());
}
