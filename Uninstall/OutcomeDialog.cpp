#include "OutcomeDialog.h"

#include "AccessibleWindow.h"
#include "DesktopWindow.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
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
// A comfortable line length, in average characters.
constexpr int kLineLength = 50;
// Room for what the desktop adds around the window (title bar, frame,
// shadow), in lines of text, which scale with the font and the screen.
constexpr int kDecorationLines = 4;

// The text's size when it wraps to `width`, measured on the label's own
// layout: the toolkit's best size is the unwrapped one, and GTK does not
// answer for a width it has not been given yet. Words wrap, and a word longer
// than the line (a long path) breaks where it must.
wxSize wrappedSize(wxStaticText& text, int width) {
    const wxSize unwrapped = text.GetBestSize();
    if (unwrapped.x <= width) {
        return unwrapped;
    }
    GtkLabel* label = GTK_LABEL(text.GetHandle());
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    PangoLayout* layout =
        gtk_widget_create_pango_layout(GTK_WIDGET(label), gtk_label_get_text(label));
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int layoutWidth = 0, layoutHeight = 0;
    pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);
    g_object_unref(layout);
    return wxSize(width, std::max(layoutHeight, unwrapped.y));
}

} // namespace

OutcomeDialog::OutcomeDialog(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced)
    : wxDialog(nullptr, wxID_ANY, message.caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, wxDialogNameStr),
      m_replaced(std::move(replaced)) {
    wxSizer* content = makeContent(message);
    auto* ok = new wxButton(this, kOkId, wxGetTranslation(L"确定"));
    ok->SetDefault();
    ok->SetFocus();
    // Escape answers like OK: there is nothing else to say.
    SetEscapeId(kOkId);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(content, 1, wxALL | wxEXPAND, kBorder);
    outer->Add(ok, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, kBorder);
    SetSizerAndFit(outer);
    limitToWorkArea();
}

// The warning sign, when something is left, beside the text in its scrolling area.
wxSizer* OutcomeDialog::makeContent(const OutcomeMessage& message) {
    auto* content = new wxBoxSizer(wxHORIZONTAL);
    int reserved = 2 * kBorder + kDecorationLines * GetCharHeight();
    if (message.style & wxICON_WARNING) {
        auto* sign = new wxStaticBitmap(
            this, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_MESSAGE_BOX));
        nameForScreenReaders(*sign, wxGetTranslation(L"警告"));
        content->Add(sign, 0, wxRIGHT, kBorder);
        reserved += sign->GetBestSize().x + kBorder;
    }
    auto* area = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    const int screenWidth = wxDisplay(this).GetClientArea().width;
    auto* text = makeText(area, message.text,
                          std::min(kLineLength * GetCharWidth(), screenWidth - reserved));
    describeWindowBy(*this, ATK_ROLE_ALERT, *text);
    area->SetScrollRate(0, text->GetCharHeight());
    area->SetMinSize(text->GetMinSize());
    content->Add(area, 1, wxALIGN_CENTER_VERTICAL);
    m_textArea = area;
    return content;
}

wxStaticText* OutcomeDialog::makeText(wxWindow* parent, const wxString& text, int width) {
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->SetMinSize(wrappedSize(*label, width));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label);
    parent->SetSizer(sizer);
    return label;
}

// Where the window would be taller than the work area with what the desktop
// adds around it, the text area gives up the difference and scrolls; the
// scroll bar then takes its room beside the text.
void OutcomeDialog::limitToWorkArea() {
    const int available =
        wxDisplay(this).GetClientArea().height - kDecorationLines * GetCharHeight();
    const int excess = GetSize().y - available;
    if (excess <= 0) {
        return;
    }
    wxSize area = m_textArea->GetMinSize();
    area.y = std::max(GetCharHeight(), area.y - excess);
    area.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    m_textArea->SetMinSize(area);
    Fit();
}

void OutcomeDialog::close() {
    for (wxTopLevelWindow* window : m_replaced) {
        closeNow(*window);
    }
    closeNow(*this);
}

void OutcomeDialog::OnOK(wxCommandEvent& /*event*/) {
    close();
}

void OutcomeDialog::OnClose(wxCloseEvent& /*event*/) {
    close();
}

void tellOutcome(const OutcomeMessage& message, std::vector<wxTopLevelWindow*> replaced) {
    // Also where the window cannot be seen or answered, the outcome is known.
    writeOutcome(message);

    auto* dialog = new OutcomeDialog(message, std::move(replaced));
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
