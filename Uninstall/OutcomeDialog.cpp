#include "OutcomeDialog.h"

#include "DesktopWindow.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

// Not the toolkit's OK id: with it, a translation that reads "OK" would be
// swapped for GTK's own stock label ("OK(_O)" in Japanese).
constexpr int kOkId = 7003;

} // namespace

OutcomeDialog::OutcomeDialog(const OutcomeMessage& message)
    : wxDialog(nullptr, wxID_ANY, message.caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, wxDialogNameStr) {
    auto* content = new wxBoxSizer(wxHORIZONTAL);
    if (message.style & wxICON_WARNING) {
        content->Add(
            new wxStaticBitmap(this, wxID_ANY,
                               wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_MESSAGE_BOX)),
            0, wxRIGHT, 20);
    }
    content->Add(new wxStaticText(this, wxID_ANY, message.text), 1, wxALIGN_CENTER_VERTICAL);

    auto* ok = new wxButton(this, kOkId, wxGetTranslation(L"确定"));
    ok->SetDefault();
    ok->SetFocus();
    // Escape answers like OK: there is nothing else to say.
    SetEscapeId(kOkId);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(content, 1, wxALL | wxEXPAND, 20);
    outer->Add(ok, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 20);
    SetSizerAndFit(outer);
}

void OutcomeDialog::OnOK(wxCommandEvent& /*event*/) {
    closeNow(*this);
}

void OutcomeDialog::OnClose(wxCloseEvent& /*event*/) {
    closeNow(*this);
}

void tellOutcome(const OutcomeMessage& message) {
    // Also where the window cannot be seen or answered, the outcome is known.
    writeOutcome(message);

    auto* dialog = new OutcomeDialog(message);
    centreOnScreen(*dialog);
    wxTheApp->SetTopWindow(dialog);
    dialog->Show();
}

// clang-format off
wxBEGIN_EVENT_TABLE(OutcomeDialog, wxDialog)
    EVT_CLOSE(OutcomeDialog::OnClose)
    EVT_BUTTON(kOkId, OutcomeDialog::OnOK)
wxEND_EVENT_TABLE();
// clang-format on
