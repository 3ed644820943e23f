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

// The states that the toolkit's accessible class of a pulsing bar gives its
// objects, before indeterminate is added for those that pulse.
AtkStateSet* (*g_ownStates)(AtkObject*) = nullptr;
const char* const kPulsing = "zorvane-vyx-pulsing";

AtkStateSet* statesWithPulsing(AtkObject* object) {
    AtkStateSet* states = g_ownStates(object);
    if (g_object_get_data(G_OBJECT(object), kPulsing) != nullptr) {
        atk_state_set_add_state(states, ATK_STATE_INDETERMINATE);
    }
    return states;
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

// GTK's progress bars tell screen readers the fraction of a bar that pulses
// as its value, which means nothing, and never that it pulses: Orca says "0
// percent" for it. Marked indeterminate, a screen reader reads it by its name
// alone. GTK offers no way to add a state to one object, so the states of its
// progress bars' class are extended, for the objects marked here only.
void presentAsPulsing(wxWindow& bar) {
    AtkObject* object = accessibleOf(bar);
    AtkObjectClass* objects = ATK_OBJECT_GET_CLASS(object);
    if (objects->ref_state_set != statesWithPulsing) {
        g_ownStates = objects->ref_state_set;
        objects->ref_state_set = statesWithPulsing;
    }
    g_object_set_data(G_OBJECT(object), kPulsing, GINT_TO_POINTER(1));
    atk_object_notify_state_change(object, ATK_STATE_INDETERMINATE, TRUE);
}
