#include "Uninstall/dialog/ConfirmDialog.h"

#include "Uninstall/dialog/AccessKeys.h"
#include "Uninstall/dialog/AccessibleWindow.h"
#include "Uninstall/dialog/DesktopWindow.h"
#include "Uninstall/dialog/WrappedText.h"
#include "Uninstall/texts/OutcomeMessage.h"

#include <wx/intl.h>
#include <wx/sizer.h>

ConfirmDialog::ConfirmDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long /*style*/)
    : wxDialog(parent, id, title, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, wxDialogNameStr) {
    prompt_label = new wxStaticText(this, wxID_ANY, uninstallQuestion());
    const auto labels = withAccessKeys({wxGetTranslation(L"确定"), wxGetTranslation(L"取消")});
    ok_button = new wxButton(this, ID_CONFIRM_OK, labels[0]);
    cancel_button = new wxButton(this, ID_CONFIRM_CANCEL, labels[1]);
    cancel_button->SetFocus();
    // Escape answers like Cancel.
    SetEscapeId(ID_CONFIRM_CANCEL);

    set_properties();
    do_layout();
    // The title stays empty; a screen reader finds the question as the
    // dialog's description.
    describeWindowBy(*this, ATK_ROLE_DIALOG, *prompt_label);
}

void ConfirmDialog::set_properties() {
    SetTitle(wxEmptyString);
}

// The question wraps where the screen is narrower than it (large text, a
// small screen), and the window takes the height of every line.
void ConfirmDialog::do_layout() {
    constexpr int kQuestionBorder = 20;
    wrapAt(*prompt_label, roomOnScreen(*this).x - 2 * kQuestionBorder);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(prompt_label, 0,
               wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL,
               kQuestionBorder);
    buttons->Add(ok_button, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 30);
    buttons->Add(cancel_button, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 50);
    outer->Add(buttons, 1, wxALL | wxEXPAND, 40);
    SetSizer(outer);
    outer->Fit(this);
    Layout();
}

// Once answered the dialog is only hidden, for the windows that follow it to
// replace; a screen reader or a synthetic event can still press its buttons,
// which must neither start a second run nor close it under the run.
void ConfirmDialog::OnOK(wxCommandEvent& /*event*/) {
    if (!IsShown()) {
        return;
    }
    Hide();
    if (m_fnConfirmed) {
        m_fnConfirmed();
    }
}

void ConfirmDialog::OnCancel(wxCommandEvent& /*event*/) {
    if (IsShown()) {
        closeNow(*this);
    }
}

void ConfirmDialog::OnClose(wxCloseEvent& event) {
    if (!IsShown() && event.CanVeto()) {
        event.Veto();
        return;
    }
    closeNow(*this);
}

// clang-format off
wxBEGIN_EVENT_TABLE(ConfirmDialog, wxDialog)
    EVT_CLOSE(ConfirmDialog::OnClose)
    EVT_BUTTON(ID_CONFIRM_OK, ConfirmDialog::OnOK)
    EVT_BUTTON(ID_CONFIRM_CANCEL, ConfirmDialog::OnCancel)
wxEND_EVENT_TABLE();
// clang-format on
