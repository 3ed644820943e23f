#include "Uninstall/texts/OutcomeMessage.h"

#include "cli/CommandLine.h"
#include "driver/DriverPaths.h"

#include <wx/defs.h>
#include <wx/intl.h>

#include <cstdio>

namespace {

// The version that the texts naming it were written for: its runs say them
// as they stand, any other version's runs name their own.
constexpr const char* kTextsVersion = "7.0";

bool isTheTextsVersion() {
    return CommandLine::packageVersion() == kTextsVersion;
}

// One line of the list of what is left.
wxString leftLine(const wxString& what) {
    return L"\n\u2022 " + what;
}

wxString named(const wxString& format, const char* name) {
    return wxString::Format(format, wxString::FromUTF8(name));
}

wxString withVersion(const wxString& format) {
    return named(format, CommandLine::packageVersion().c_str());
}

wxString driverLine(int pid) {
    return leftLine(wxString::Format(wxGetTranslation(L"正在运行的驱动程序（进程 %d）"), pid));
}

wxString possibleDriverLine(int pid) {
    return leftLine(wxString::Format(
        wxGetTranslation(L"可能正在运行的驱动程序（进程 %d，无法查看其程序）"), pid));
}

wxString hiddenDriversLine() {
    return leftLine(
        wxGetTranslation(L"可能正在运行的其他用户的驱动程序（其进程对本次卸载不可见）"));
}

wxString folderText() {
    return named(wxGetTranslation(L"安装文件夹 %s"), DriverPaths::kInstallFolder);
}

// The lines of what is there of the package, drivers first: what a run left,
// or what a preview found for a run to take care of.
wxString thingsThere(const UninstallOutcome& outcome) {
    wxString lines;
    for (const int pid : outcome.runningDrivers) {
        lines += driverLine(pid);
    }
    for (const int pid : outcome.uncheckedDrivers) {
        lines += possibleDriverLine(pid);
    }
    if (outcome.hiddenDriversPossible) {
        lines += hiddenDriversLine();
    }
    if (outcome.installFolderLeft) {
        lines += leftLine(folderText());
    }
    if (outcome.globalLoginItemsLeft) {
        lines += leftLine(wxGetTranslation(L"所有用户的登录项"));
    }
    if (outcome.userLoginItemLeft) {
        lines += leftLine(
            named(wxGetTranslation(L"当前用户的登录项“%s”"), DriverPaths::kUserLoginItemName));
    }
    if (outcome.preferencesFileLeft) {
        lines +=
            leftLine(named(wxGetTranslation(L"偏好设置文件 %s"), DriverPaths::kPreferencesFile));
    }
    return lines;
}

// A blocker's line: what it keeps, and why in the system's own words.
wxString blockerLine(const Blocker& blocker) {
    const wxString why =
        blocker.reason.empty() ? wxString() : L": " + wxString::FromUTF8(blocker.reason);
    switch (blocker.what) {
    case Blocker::What::Driver:
        return driverLine(blocker.pid) + why;
    case Blocker::What::PossibleDriver:
        return possibleDriverLine(blocker.pid) + why;
    case Blocker::What::HiddenDrivers:
        return hiddenDriversLine() + why;
    case Blocker::What::InstallFolder:
    case Blocker::What::PackageLock:
        return leftLine(folderText()) + why;
    }
    return {};
}

// The line above what a run left: the version's own words, and for an
// upgrade's stopping of the drivers, which uninstalls nothing, its own.
wxString leftHeading(const UninstallOutcome& outcome) {
    if (outcome.driversOnly) {
        return wxGetTranslation(L"正在为升级停止驱动程序，以下驱动程序仍在运行：");
    }
    return isTheTextsVersion()
               ? wxGetTranslation(L"Zorvane Vyx Drivers V7.0 未能完全卸载，以下内容仍然存在：")
               : withVersion(
                     wxGetTranslation(L"Zorvane Vyx Drivers V%s 未能完全卸载，以下内容仍然存在："));
}

} // namespace

wxString uninstallQuestion() {
    return isTheTextsVersion()
               ? wxGetTranslation(L"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？")
               : withVersion(wxGetTranslation(L"您确实要卸载 Zorvane Vyx Drivers V%s 吗？"));
}

OutcomeMessage describeOutcome(const UninstallOutcome& outcome) {
    OutcomeMessage message;
    message.caption = wxGetTranslation(L"提示");
    if (outcome.complete()) {
        message.text =
            isTheTextsVersion()
                ? wxGetTranslation(L"Zorvane Vyx Drivers V7.0 程序卸载完成。")
                : withVersion(wxGetTranslation(L"Zorvane Vyx Drivers V%s 程序卸载完成。"));
        return message;
    }
    message.text = leftHeading(outcome) + thingsThere(outcome);
    message.somethingLeft = true;
    return message;
}

OutcomeMessage describePreview(const UninstallOutcome& outcome) {
    OutcomeMessage message;
    message.caption = wxGetTranslation(L"提示");
    const wxString things = thingsThere(outcome);
    message.text = things.empty()
                       ? wxGetTranslation(L"预览：未做任何更改。没有需要删除或停止的内容。")
                       : wxGetTranslation(L"预览：未做任何更改。将会删除或停止以下内容：") + things;
    if (!outcome.blockers.empty()) {
        message.text += L"\n" + wxGetTranslation(L"以下内容会使其无法完成：");
        for (const auto& blocker : outcome.blockers) {
            message.text += blockerLine(blocker);
        }
        message.somethingLeft = true;
    }
    return message;
}

void writeOutcome(const OutcomeMessage& message) {
    std::fprintf(stderr, "%s\n", message.text.utf8_str().data());
    std::fflush(stderr);
}
