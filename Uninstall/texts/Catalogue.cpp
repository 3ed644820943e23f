#include "Uninstall/texts/Catalogue.h"

#include "Uninstall/run/UninstallRun.h"
#include "Uninstall/texts/BuiltInCatalogue.h"
#include "Uninstall/texts/CatalogueLanguages.h"
#include "driver/DriverPaths.h"

#include <wx/dir.h>
#include <wx/filefn.h>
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

// The texts' catalogues. In the install folder (the working directory, see
// enterInstallFolder), its own LANG/<language>/LC_MESSAGES/<name>.mo alone:
// the toolkit's own loader also searches the system's locale folders and
// those that LC_PATH names (which su keeps). Where the folder was not
// entered (it is gone, or root may not believe it), no catalogue is read from
// anywhere: the English texts come from the program itself.
class PackageCatalogues : public wxTranslationsLoader {
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override {
        if (!inInstallFolder()) {
            return builtIn(domain, language);
        }
        const wxString path = pathOf(domain, language);
        return !path.empty() && wxFileExists(path) ? wxMsgCatalog::CreateFromFile(path, domain)
                                                   : nullptr;
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        if (!inInstallFolder()) {
            return wxArrayString(1, "en_US");
        }
        wxArrayString languages;
        wxDir folder;
        wxString name;
        if (folder.Open(wxString::FromUTF8(DriverPaths::kCatalogFolder))) {
            for (bool more = folder.GetFirst(&name, {}, wxDIR_DIRS); more;
                 more = folder.GetNext(&name)) {
                if (wxFileExists(pathOf(domain, name))) {
                    languages.push_back(name);
                }
            }
        }
        return languages;
    }

private:
    static wxMsgCatalog* builtIn(const wxString& domain, const wxString& language) {
        if (language != "en_US" || domain != wxString::FromUTF8(DriverPaths::kCatalogName)) {
            return nullptr;
        }
        const auto bytes = builtInEnglishCatalogue();
        return wxMsgCatalog::CreateFromData(
            wxScopedCharBuffer::CreateNonOwned(bytes.data(), bytes.size()), domain);
    }

    // Empty for a language that is no plain name.
    static wxString pathOf(const wxString& domain, const wxString& language) {
        if (language.empty() || language.Contains("/") || language.StartsWith(".")) {
            return {};
        }
        return wxString::FromUTF8(DriverPaths::kCatalogFolder) + '/' + language + "/LC_MESSAGES/" +
               domain + ".mo";
    }
};

} // namespace

bool SetLanguage(const std::string& language) {
    // The dialog's locale object has made one already; the terminal has none.
    if (wxTranslations::Get() == nullptr) {
        wxTranslations::Set(new wxTranslations);
    }
    wxTranslations* translations = wxTranslations::Get();
    wxLogNull quiet;
    translations->SetLoader(new PackageCatalogues);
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
