#include "ConfirmDialog.h"

#include "DesktopWindow.h"
#include "OutcomeDialog.h"
#include "OutcomeMessage.h"
#include "ProgressWindow.h"
#include "UninstallRun.h"

#include <wx/intl.h>
#include <wx/sizer.h>

ConfirmDialog::ConfirmDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long /*style*/)
    : wxDialog(parent, id, title, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, wxDialogNameStr) {
    prompt_label = new wxStaticText(
        this, wxID_ANY, wxGetTranslation(L"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？"));
    ok_button = new wxButton(this, ID_CONFIRM_OK, wxGetTranslation(L"确定"));
    cancel_button = new wxButton(this, ID_CONFIRM_CANCEL, wxGetTranslation(L"取消"));
    cancel_button->SetFocus();
    // Escape answers like Cancel.
    SetEscapeId(ID_CONFIRM_CANCEL);

    set_properties();
    do_layout();
}

void ConfirmDialog::set_properties() {
    SetTitle(wxEmptyString);
}

void ConfirmDialog::do_layout() {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(prompt_label, 0,
               wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 20);
    buttons->Add(ok_button, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 30);
    buttons->Add(cancel_button, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 50);
    outer->Add(buttons, 1, wxALL | wxEXPAND, 40);
    SetSizer(outer);
    outer->Fit(this);
    Layout();
}

ConfirmDialog::~ConfirmDialog() {
    if (m_run.joinable()) {
        m_run.join();
    }
}

// The run goes on its own thread, so that the toolkit keeps drawing and
// answering while it lasts; its outcome comes back to this thread.
void ConfirmDialog::OnOK(wxCommandEvent& /*event*/) {
    if (m_run.joinable()) {
        return;
    }
    Hide();
    m_pProgress = new ProgressWindow();
    m_run = std::thread([this] {
        const UninstallOutcome outcome = runUninstall();
        CallAfter([this, outcome] { OnRunEnded(outcome); });
    });
}

void ConfirmDialog::OnRunEnded(const UninstallOutcome& outcome) {
    m_run.join();
    m_pProgress->Destroy();
    m_pProgress = nullptr;
    tellOutcome(describeOutcome(outcome));
    closeNow(*this);
}

void ConfirmDialog::OnCancel(wxCommandEvent& /*event*/) {
    if (!m_run.joinable()) {
        closeNow(*this);
    }
}

// While the run lasts the dialog is hidden and stays, to take its outcome.
void ConfirmDialog::OnClose(wxCloseEvent& /*event*/) {
    if (!m_run.joinable()) {
        closeNow(*this);
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(ConfirmDialog, wxDialog)
    EVT_CLOSE(ConfirmDialog::OnClose)
    EVT_BUTTON(ID_CONFIRM_OK, ConfirmDialog::OnOK)
    EVT_BUTTON(ID_CONFIRM_CANCEL, ConfirmDialog::OnCancel)
wxEND_EVENT_TABLE();
// clang-format on
