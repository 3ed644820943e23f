#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <functional>
#include <utility>

enum {
    ID_CONFIRM_OK = 7001,
    ID_CONFIRM_CANCEL = 7002,
};

// The uninstaller's first window: asks whether to uninstall the driver package.
// OK hides it and reports the answer to whoever made it, which runs the
// uninstall; the window stays until the windows that follow it close it.
// Cancel, Escape and the close box just close it, which ends the program.
class ConfirmDialog : public wxDialog {
public:
    // `style` is not used: the dialog always has a caption, system menu and
    // close box and stays on top.
    ConfirmDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_DIALOG_STYLE);

    // Called once, when the user confirms.
    void whenConfirmed(std::function<void()> report) { m_fnConfirmed = std::move(report); }

private:
    void set_properties();
    void do_layout();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxStaticText* prompt_label;
    wxButton* ok_button;
    wxButton* cancel_button;
    std::function<void()> m_fnConfirmed;

    wxDECLARE_EVENT_TABLE();
};
