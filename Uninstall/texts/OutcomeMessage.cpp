#include "Uninstall/texts/OutcomeMessage.h"

#include "driver/DriverPaths.h"

#include <wx/defs.h>
#include <wx/intl.h>

#include <cstdio>

namespace {

// One line of the list of what is left.
wxString leftLine(const wxString& what) {
    return L"\n\u2022 " + what;
}

wxString named(const wxString& format, const char* name) {
    return wxString::Format(format, wxString::FromUTF8(name));
}

} // namespace

wxString uninstallQuestion() {
    return wxGetTranslation(L"您确实要卸载 Zorvane Vyx Drivers V7.0 吗？");
}

OutcomeMessage describeOutcome(const UninstallOutcome& outcome) {
    OutcomeMessage message;
    message.caption = wxGetTranslation(L"提示");
    if (outcome.complete()) {
        message.text = wxGetTranslation(L"Zorvane Vyx Drivers V7.0 程序卸载完成。");
        return message;
    }

    message.text = wxGetTranslation(L"Zorvane Vyx Drivers V7.0 未能完全卸载，以下内容仍然存在：");
    for (const int pid : outcome.runningDrivers) {
        message.text +=
            leftLine(wxString::Format(wxGetTranslation(L"正在运行的驱动程序（进程 %d）"), pid));
    }
    for (const int pid : outcome.uncheckedDrivers) {
        message.text += leftLine(wxString::Format(
            wxGetTranslation(L"可能正在运行的驱动程序（进程 %d，无法查看其程序）"), pid));
    }
    if (outcome.hiddenDriversPossible) {
        message.text += leftLine(
            wxGetTranslation(L"可能正在运行的其他用户的驱动程序（其进程对本次卸载不可见）"));
    }
    if (outcome.driversUnknown) {
        message.text += leftLine(
            named(wxGetTranslation(L"可能正在运行的驱动程序（无法完整读取 %s 或进程列表）"),
                  DriverPaths::kDriverBundle));
    }
    if (outcome.installFolderLeft) {
        message.text +=
            leftLine(named(wxGetTranslation(L"安装文件夹 %s"), DriverPaths::kInstallFolder));
    }
    for (const auto& path : outcome.filesLeftOutside) {
        message.text += leftLine(named(wxGetTranslation(L"文件 %s"), path.c_str()));
    }
    if (outcome.globalLoginItemsLeft) {
        message.text += leftLine(wxGetTranslation(L"所有用户的登录项"));
    }
    if (outcome.userLoginItemLeft) {
        message.text += leftLine(
            named(wxGetTranslation(L"当前用户的登录项“%s”"), DriverPaths::kUserLoginItemName));
    }
    if (outcome.preferencesFileLeft) {
        message.text +=
            leftLine(named(wxGetTranslation(L"偏好设置文件 %s"), DriverPaths::kPreferencesFile));
    }
    message.somethingLeft = true;
    return message;
}

void writeOutcome(const OutcomeMessage& message) {
    std::fprintf(stderr, "%s\n", message.text.utf8_str().data());
    std::fflush(stderr);
}
