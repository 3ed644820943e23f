/*
 * Asks the uninstall question and turns the answer into a run or a plain exit. The constructor
 * creates the label and buttons first, since do_layout places them through their member pointers.
 * Only OnOK starts runUninstall, by way of a ProgressWindow; Cancel, Escape and the close box just
 * close the dialog.
 */
#include "ConfirmDialog.h"

#include "DesktopWindow.h"
#include "OutcomeMessage.h"
#include "ProgressWindow.h"
#include "UninstallRun.h"

#include <wx/intl.h>
#include <wx/sizer.h>

ConfirmDialog::ConfirmDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long /*style*/)
    : wxDialog(parent, id, title, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, wxDialogNameStr) {
    prompt_label = new wxStaticText(this, wxID_ANY, uninstallQuestion());
    ok_button = new wxButton(this, ID_CONFIRM_OK, wxGetTranslation(L"确定"));
    cancel_button = new wxButton(this, ID_CONFIRM_CANCEL, wxGetTranslation(L"取消"));
    // With the focus here, a stray Space or Enter declines instead of starting the removal.
    cancel_button->SetFocus();
    // Escape answers like Cancel.
    SetEscapeId(ID_CONFIRM_CANCEL);

    set_properties();
    do_layout();
}

void ConfirmDialog::set_properties() {
    // Replaces the title that the constructor's caller passed in.
    SetTitle(wxEmptyString);
}

void ConfirmDialog::do_layout() {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(prompt_label, 0,
               wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 20);
    // The borders add up to the gap between the buttons: 30 here plus 50 on the next makes 80
    // pixels.
    buttons->Add(ok_button, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 30);
    buttons->Add(cancel_button, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 50);
    outer->Add(buttons, 1, wxALL | wxEXPAND, 40);
    SetSizer(outer);
    // Sizes the dialog to its contents, overriding the constructor's size, so everything must be
    // added before this.
    outer->Fit(this);
    Layout();
}

// The run takes the dialog's place; the dialog's end does not end the
// program while the run's window is there.
void ConfirmDialog::OnOK(wxCommandEvent& /*event*/) {
    Hide();
    // Must exist before closeNow, or the dialog could be the last window and end the program.
    new ProgressWindow(runUninstall);
    closeNow(*this);
}

void ConfirmDialog::OnCancel(wxCommandEvent& /*event*/) {
    closeNow(*this);
}

void ConfirmDialog::OnClose(wxCloseEvent& /*event*/) {
    closeNow(*this);
}

// clang-format off
wxBEGIN_EVENT_TABLE(ConfirmDialog, wxDialog)
    EVT_CLOSE(ConfirmDialog::OnClose)
    EVT_BUTTON(ID_CONFIRM_OK, ConfirmDialog::OnOK)
    EVT_BUTTON(ID_CONFIRM_CANCEL, ConfirmDialog::OnCancel)
wxEND_EVENT_TABLE();
// clang-format on
