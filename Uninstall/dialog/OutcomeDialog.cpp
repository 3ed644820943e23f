#include "Uninstall/dialog/OutcomeDialog.h"

#include "Uninstall/dialog/AccessKeys.h"
#include "Uninstall/dialog/AccessibleWindow.h"
#include "Uninstall/dialog/DesktopWindow.h"
#include "Uninstall/dialog/WrappedText.h"

#include <gtk/gtk.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

namespace {

// Not the toolkit's OK id: with it, a translation that reads "OK" would be
// swapped for GTK's own stock label ("OK(_O)" in Japanese).
constexpr int kOkId = 7003;
constexpr int kBorder = 20;
// A comfortable line length, in the text's own characters.
constexpr int kLineLength = 50;
// How long after it shows the outcome takes no answer: a key pressed for the
// window before it, which ended a moment ago, must not dismiss it unseen.
constexpr long kFirstMomentMs = 500;

// The width of the text area's scroll bar, drawn whenever part of the text is
// hidden: GTK's overlay scroll bars show only while the pointer moves over
// them, so nothing would say that the text goes on.
int alwaysDrawnScrollBar(wxScrolledWindow& area) {
    area.ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_ALWAYS);
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(area.GetHandle());
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(scrolled), &minimum,
                                   &natural);
    return natural;
}

} // namespace

OutcomeDialog::OutcomeDialog(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced)
    : wxDialog(nullptr, wxID_ANY, message.caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, wxDialogNameStr),
      m_Replaced(std::move(replaced)) {
    wxSizer* content = makeContent(message);
    auto* ok = new wxButton(this, kOkId, withAccessKeys({wxGetTranslation(L"确定")}).front());
    ok->SetDefault();
    ok->SetFocus();
    // Escape answers like OK: there is nothing else to say.
    SetEscapeId(kOkId);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(content, 1, wxALL | wxEXPAND, kBorder);
    outer->Add(ok, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, kBorder);
    SetSizerAndFit(outer);
    if (limitToWorkArea()) {
        letKeyboardScrollText();
    } else {
        keepFocusOff(*m_pTextArea);
    }
}

// The sign beside the text in its scrolling area: information when the run
// is complete, a warning when something is left. The width leaves room for a
// scroll bar, which the text may need.
wxSizer* OutcomeDialog::makeContent(const OutcomeMessage& message) {
    auto* content = new wxBoxSizer(wxHORIZONTAL);
    auto* sign = new wxStaticBitmap(
        this, wxID_ANY,
        wxArtProvider::GetBitmapBundle(message.somethingLeft ? wxART_WARNING : wxART_INFORMATION,
                                       wxART_MESSAGE_BOX));
    nameForScreenReaders(*sign, message.somethingLeft ? wxGetTranslation(L"警告")
                                                      : wxGetTranslation(L"信息"));
    content->Add(sign, 0, wxRIGHT, kBorder);
    int reserved = 2 * kBorder + sign->GetBestSize().x + kBorder;
    m_pTextArea = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    reserved += alwaysDrawnScrollBar(*m_pTextArea);
    m_pTextArea->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    m_pText = new wxStaticText(m_pTextArea, wxID_ANY, message.text);
    wrapAt(*m_pText,
           std::min(widthOfCharacters(*m_pText, kLineLength), roomOnScreen(*this).x - reserved));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pText);
    m_pTextArea->SetSizer(sizer);
    // A screen reader names the window's role with the outcome: a notice
    // when the run is complete, an alert when something is left.
    describeWindowBy(*this, message.somethingLeft ? ATK_ROLE_ALERT : ATK_ROLE_DIALOG, *m_pText);
    m_pTextArea->SetScrollRate(0, lineHeight(*m_pText));
    m_pTextArea->SetMinSize(m_pText->GetMinSize());
    content->Add(m_pTextArea, 1, wxALIGN_CENTER_VERTICAL);
    return content;
}

// Where the window would be taller than the room the screen has, the text
// area gives up the difference, down to its last whole line, and scrolls,
// with its scroll bar beside the text; true when it does.
bool OutcomeDialog::limitToWorkArea() {
    const int excess = GetSizer()->GetMinSize().y - roomOnScreen(*this).y;
    if (excess <= 0) {
        return false;
    }
    wxSize area = m_pTextArea->GetMinSize();
    area.y = std::max(lineHeight(*m_pText), wholeLinesWithin(*m_pText, area.x, area.y - excess));
    area.x += alwaysDrawnScrollBar(*m_pTextArea);
    m_pTextArea->SetMinSize(area);
    // Fit alone would keep the window no smaller than its first size.
    GetSizer()->SetSizeHints(this);
    return true;
}

// A keyboard user scrolls the text from the focus, which marks it; a screen
// reader reads the text there.
void OutcomeDialog::letKeyboardScrollText() {
    presentScrollingText(*m_pTextArea, m_pText->GetLabelText());
    m_pTextArea->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        markTextFocused(true);
        event.Skip();
    });
    m_pTextArea->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        markTextFocused(false);
        event.Skip();
    });
}

// The focused text is shown as GTK shows a focused text: selected.
void OutcomeDialog::markTextFocused(bool focused) {
    m_pTextArea->SetBackgroundColour(focused ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                                             : wxNullColour);
    m_pText->SetForegroundColour(focused ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                         : wxNullColour);
    m_pTextArea->Refresh();
}

bool OutcomeDialog::inFirstMoment() const {
    return m_ShownFor.Time() < kFirstMomentMs;
}

void OutcomeDialog::close() {
    for (wxTopLevelWindow* window : m_Replaced) {
        closeNow(*window);
    }
    closeNow(*this);
}

void OutcomeDialog::OnShow(wxShowEvent& event) {
    if (event.IsShown()) {
        m_ShownFor.Start();
    }
    event.Skip();
}

void OutcomeDialog::OnOK(wxCommandEvent& /*event*/) {
    if (!inFirstMoment()) {
        close();
    }
}

// The desktop may also insist (the session ends): the window then goes.
void OutcomeDialog::OnClose(wxCloseEvent& event) {
    if (inFirstMoment() && event.CanVeto()) {
        event.Veto();
        return;
    }
    close();
}

OutcomeDialog* tellOutcome(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced) {
    // Also where the window cannot be seen or answered, the outcome is known.
    writeOutcome(message);

    auto* dialog = new OutcomeDialog(message, std::move(replaced));
    centreOnScreen(*dialog);
    dialog->Show();
    return dialog;
}

// clang-format off
wxBEGIN_EVENT_TABLE(OutcomeDialog, wxDialog)
    EVT_CLOSE(OutcomeDialog::OnClose)
    EVT_SHOW(OutcomeDialog::OnShow)
    EVT_BUTTON(kOkId, OutcomeDialog::OnOK)
wxEND_EVENT_TABLE();
// clang-format on
