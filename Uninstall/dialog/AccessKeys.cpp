/*
 * One set of lower-cased letters runs through the labels in order, so an earlier label wins a
 * contested letter.
 */
#include "Uninstall/dialog/AccessKeys.h"

#include <glib.h>
#include <wx/control.h>

#include <set>

namespace {

bool hasCase(gunichar c) {
    const GUnicodeType type = g_unichar_type(c);
    return type == G_UNICODE_UPPERCASE_LETTER || type == G_UNICODE_LOWERCASE_LETTER;
}

wxString withAccessKey(const wxString& label, std::set<gunichar>& taken) {
    // Escaping first doubles a label's own ampersands but not the mark added below.
    const wxString escaped = wxControl::EscapeMnemonics(label);
    for (size_t i = 0; i < escaped.length(); ++i) {
        const gunichar c = escaped[i].GetValue();
        // After "Cancel" took c, the insert fails for the C of "Close", which becomes "C&lose".
        if (hasCase(c) && taken.insert(g_unichar_tolower(c)).second) {
            return escaped.Left(i) + "&" + escaped.Mid(i);
        }
    }
    return escaped;
}

} // namespace

std::vector<wxString> withAccessKeys(const std::vector<wxString>& labels) {
    std::set<gunichar> taken;
    std::vector<wxString> marked;
    for (const auto& label : labels) {
        marked.push_back(withAccessKey(label, taken));
    }
    return marked;
}
