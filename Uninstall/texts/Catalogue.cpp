#include "Uninstall/texts/Catalogue.h"

#include "Uninstall/run/UninstallRun.h"
#include "Uninstall/texts/BuiltInCatalogue.h"
#include "Uninstall/texts/CatalogueLanguages.h"
#include "driver/DriverPaths.h"

#include <wx/language.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <locale.h>

#include <cstdlib>

namespace {

// Whether the C library has the locale; without it a gettext program's
// messages stay in the source language, and so do these.
bool localeAvailable(const std::string& name) {
    const locale_t locale = ::newlocale(LC_MESSAGES_MASK, name.c_str(), locale_t{});
    if (locale == locale_t{}) {
        return false;
    }
    ::freelocale(locale);
    return true;
}

// Where the install folder was not entered (it is gone, or root may not
// believe it), no catalogue is read from anywhere: the English texts come
// from the program itself.
class BuiltInEnglishLoader : public wxTranslationsLoader {
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override {
        if (language != "en_US" || domain != wxString::FromUTF8(DriverPaths::kCatalogName)) {
            return nullptr;
        }
        const auto bytes = builtInEnglishCatalogue();
        return wxMsgCatalog::CreateFromData(
            wxScopedCharBuffer::CreateNonOwned(bytes.data(), bytes.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override {
        return wxArrayString(1, "en_US");
    }
};

} // namespace

bool SetLanguage(const std::string& language) {
    // The dialog's locale object has made one already; the terminal has none.
    if (wxTranslations::Get() == nullptr) {
        wxTranslations::Set(new wxTranslations);
    }
    wxTranslations* translations = wxTranslations::Get();
    static const wxTranslations* withBuiltIn = nullptr;
    if (!inInstallFolder() && withBuiltIn != translations) {
        translations->SetLoader(new BuiltInEnglishLoader);
        withBuiltIn = translations;
    }
    wxLogNull quiet;
    // The toolkit also looks in the folders that LC_PATH names; the texts are
    // the install folder's alone, and a caller's variable (which su keeps)
    // must not put another user's texts in the outcome.
    ::unsetenv("LC_PATH");
    // Relative to the working directory, the install folder.
    if (inInstallFolder()) {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
            wxString::FromUTF8(DriverPaths::kCatalogFolder));
    }
    const wxString catalogue = wxString::FromUTF8(DriverPaths::kCatalogName);
    for (const auto& catalogueLanguage : catalogueLanguages(language)) {
        // The catalogue's language only; the locale stays the user's.
        translations->SetLanguage(wxString::FromUTF8(catalogueLanguage));
        // The language of the texts in the code is left unnamed: naming it
        // makes the toolkit build its table of every language it knows, a
        // fifth of a headless run's own processor time, only to tell whether
        // no catalogue is needed. Whether one was loaded decides.
        translations->AddCatalog(catalogue, wxLANGUAGE_UNKNOWN);
        if (translations->IsLoaded(catalogue)) {
            return true;
        }
    }
    return false;
}

void loadCatalogue() {
    auto languages = requestedLanguages(std::getenv, localeAvailable);
    languages.push_back("en_US");
    for (const auto& language : languages) {
        if (SetLanguage(language)) {
            return;
        }
    }
}
