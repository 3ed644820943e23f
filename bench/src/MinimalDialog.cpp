// The least a wxWidgets program does to ask a question: one dialog with a
// text and OK and Cancel, shown at start-up, no locale and no catalogue. The
// baseline of the time to the dialog. With the argument --localized it first
// sets up the system language as a program that speaks the user's language
// must (the C library locale and the toolkit's own catalogue), still without
// a catalogue of its own.
//
//   minimal-dialog [--localized]

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wx.h>

#include <memory>

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        if (argc > 1 && argv[1] == "--localized") {
            wxLogNull quiet;
            m_locale =
                std::make_unique<wxLocale>(wxLocale::GetSystemLanguage(), wxLOCALE_LOAD_DEFAULT);
        }
        auto* dialog = new wxDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(
            new wxStaticText(dialog, wxID_ANY, L"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？"), 0,
            wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL, 20);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(new wxButton(dialog, wxID_OK, L"确定"), 0, wxRIGHT, 30);
        buttons->Add(new wxButton(dialog, wxID_CANCEL, L"取消"), 0, wxLEFT, 50);
        sizer->Add(buttons, 1, wxALL | wxEXPAND, 40);
        dialog->SetSizerAndFit(sizer);
        dialog->Centre(wxBOTH);
        SetTopWindow(dialog);
        dialog->Show();
        return true;
    }

private:
    std::unique_ptr<wxLocale> m_locale;
};

wxIMPLEMENT_APP(MinimalApp);
