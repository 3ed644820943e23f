#pragma once

#include <wx/string.h>

#include <vector>

// Access keys for a window's buttons (Alt and the underlined letter), chosen
// from the translated labels themselves so that the texts stay as they are,
// the underline aside: each label takes its first letter that no label before
// it has taken, among the letters that have a case (Latin, Greek, Cyrillic).
// Chinese, Japanese and Korean catalogues end their labels in that letter in
// parentheses, as their desktops do ("取消(C)"). A label without a free one
// (Arabic, Hebrew, Thai) is left without. The labels come back in the
// toolkit's notation.
std::vector<wxString> withAccessKeys(const std::vector<wxString>& labels);
