#include "Uninstall/texts/Catalogue.h"

#include "Uninstall/run/UninstallRun.h"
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

// The install folder's catalogues alone, LANG/<language>/LC_MESSAGES/<name>.mo
// in the working directory, the install folder (see enterInstallFolder): the
// toolkit's own loader also searches the system's locale folders and those
// that LC_PATH names.
class InstallFolderCatalogues : public wxTranslationsLoader {
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override {
        const wxString path = pathOf(domain, language);
        return !path.empty() && wxFileExists(path) ? wxMsgCatalog::CreateFromFile(path, domain)
                                                   : nullptr;
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString languages;
        wxDir folder;
        wxString name;
        if (inInstallFolder() && folder.Open(wxString::FromUTF8(DriverPaths::kCatalogFolder))) {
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
    // Empty outside the install folder, and for a language that is no plain name.
    static wxString pathOf(const wxString& domain, const wxString& language) {
        if (!inInstallFolder() || language.empty() || language.Contains("/") ||
            language.StartsWith(".")) {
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
    // The texts are the install folder's alone: no system folder's, and no
    // folder that a caller's LC_PATH (which su keeps) names.
    translations->SetLoader(new InstallFolderCatalogues);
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
