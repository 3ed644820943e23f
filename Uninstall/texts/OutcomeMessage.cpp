#include "Uninstall/texts/OutcomeMessage.h"

#include "Uninstall/run/OutcomeReport.h"
#include "cli/CommandLine.h"
#include "driver/DriverPaths.h"

#include <wx/defs.h>
#include <wx/intl.h>
#include <wx/wxcrt.h>

#include <cstdio>
#include <cstring>

namespace {

// The version that the texts naming it were written for: its runs say them
// as they stand, any other version's runs name their own.
constexpr const char* kTextsVersion = "7.0";

bool isTheTextsVersion() {
    return CommandLine::packageVersion() == kTextsVersion;
}

// `format`, written for the texts' version, with its %s for this version.
wxString withVersion(const wxString& format) {
    return wxString::Format(format, wxString::FromUTF8(CommandLine::packageVersion()));
}

// How the outcome speaks of each kind of thing it may name as left: one of
// them; several of them on one line (%d how many, %s their processes), which
// every kind that comes one per process has; and why such a thing is left and
// what the user can do, where the run knows nothing more particular.
struct KindWords {
    const char* kind;   // an OutcomeKind
    const wchar_t* one; // %d its process, %s its path or name, where it has one
    const wchar_t* several;
    const wchar_t* why;
};

constexpr KindWords kKindWords[] = {
    {OutcomeKind::kDriver, wxTRANSLATE(L"正在运行的驱动程序（进程 %d）"),
     wxTRANSLATE(L"正在运行的驱动程序（%d 个）：进程 %s"),
     wxTRANSLATE(L"收到退出请求后仍在运行：请结束该进程或重新启动计算机，然后再次卸载。")},
    {OutcomeKind::kPossibleDriver,
     wxTRANSLATE(L"可能正在运行的驱动程序（进程 %d，无法查看其程序）"),
     wxTRANSLATE(L"可能是驱动程序的进程（%d 个，无法查看其程序）：%s"),
     wxTRANSLATE(L"只有以管理员身份运行才能查看并停止这类进程：请以管理员身份运行 Uninstall。")},
    {OutcomeKind::kHiddenDrivers,
     wxTRANSLATE(L"可能正在运行的其他用户的驱动程序（其进程对本次卸载不可见）"), nullptr,
     wxTRANSLATE(L"其他用户的进程对本次卸载隐藏：请以管理员身份运行 Uninstall 以停止它们。")},
    {OutcomeKind::kUnknownDrivers,
     wxTRANSLATE(L"可能正在运行的驱动程序（无法完整读取 %s 或进程列表）"), nullptr,
     wxTRANSLATE(L"无法判断哪些进程是驱动程序，因此安装文件夹被保留：请稍后再次卸载。")},
    {OutcomeKind::kAllUsersLoginItems, wxTRANSLATE(L"所有用户的登录项"), nullptr,
     wxTRANSLATE(L"无法删除：请以管理员身份再次卸载。")},
    {OutcomeKind::kInstallFolder, wxTRANSLATE(L"安装文件夹 %s"), nullptr,
     wxTRANSLATE(L"无法删除：系统日志中记录了原因；请以管理员身份再次卸载。")},
    {OutcomeKind::kCommand, wxTRANSLATE(L"文件 %s"), nullptr,
     wxTRANSLATE(L"无法删除：系统日志中记录了原因；请以管理员身份再次卸载。")},
    {OutcomeKind::kManualPage, wxTRANSLATE(L"文件 %s"), nullptr,
     wxTRANSLATE(L"无法删除：系统日志中记录了原因；请以管理员身份再次卸载。")},
    {OutcomeKind::kCompletion, wxTRANSLATE(L"文件 %s"), nullptr,
     wxTRANSLATE(L"无法删除：系统日志中记录了原因；请以管理员身份再次卸载。")},
    {OutcomeKind::kMenuEntry, wxTRANSLATE(L"文件 %s"), nullptr,
     wxTRANSLATE(L"无法删除：系统日志中记录了原因；请以管理员身份再次卸载。")},
    {OutcomeKind::kIcon, wxTRANSLATE(L"文件 %s"), nullptr,
     wxTRANSLATE(L"无法删除：系统日志中记录了原因；请以管理员身份再次卸载。")},
    {OutcomeKind::kUserLoginItem, wxTRANSLATE(L"当前用户的登录项“%s”"), nullptr,
     wxTRANSLATE(L"无法删除：请在桌面的“启动应用程序”设置中删除它。")},
    {OutcomeKind::kPreferencesFile, wxTRANSLATE(L"偏好设置文件 %s"), nullptr,
     wxTRANSLATE(L"无法删除：请自行删除该文件。")},
};

// Why a thing is left where the run knows what kept it, whatever its kind.
const wchar_t* hindranceWords(Hindrance hindrance) {
    switch (hindrance) {
    case Hindrance::NoRights:
        return wxTRANSLATE(L"没有管理员权限：请在询问时授权，或以管理员身份运行 Uninstall。");
    case Hindrance::MountInside:
        return wxTRANSLATE(L"其中挂载了其他内容：请先卸下挂载，然后再次卸载。");
    case Hindrance::UntrustedFolder:
        // clang-format off
        return wxTRANSLATE(L"其他用户可以更改它，因此以管理员身份运行时不会处理它：请让它只属于管理员，然后再次卸载。");
        // clang-format on
    case Hindrance::None:
        break;
    }
    return nullptr;
}

const KindWords* wordsFor(const char* kind) {
    for (const auto& words : kKindWords) {
        if (std::strcmp(words.kind, kind) == 0) {
            return &words;
        }
    }
    return nullptr;
}

// Whether `text` runs right to left: its first letter is Hebrew or Arabic.
bool runsRightToLeft(const wxString& text) {
    for (const wxUniChar c : text) {
        const auto code = c.GetValue();
        if ((code >= 0x0590 && code <= 0x08FF) || (code >= 0xFB1D && code <= 0xFEFF)) {
            return true;
        }
        if (wxIsalpha(c)) {
            return false;
        }
    }
    return false;
}

// One thing left, as its kind's words name it. A path or name keeps its own
// left-to-right order in a text that runs right to left (isolated), or the
// slash that starts a path would show at its end.
wxString oneLeft(const KindWords& words, const OutcomeItem& item) {
    const wxString format = wxGetTranslation(words.one);
    if (item.pid != 0) {
        return wxString::Format(format, item.pid);
    }
    const wxString which = wxString::FromUTF8(item.path + item.name);
    if (which.empty()) {
        return format;
    }
    return wxString::Format(format,
                            runsRightToLeft(format) ? L"\u2066" + which + L"\u2069" : which);
}

// Several things of one kind, on one line with their processes.
wxString severalLeft(const KindWords& words, const std::vector<const OutcomeItem*>& items) {
    wxString pids;
    for (const OutcomeItem* item : items) {
        pids += (pids.empty() ? wxString() : wxGetTranslation(L"、")) +
                wxString::Format("%d", item->pid);
    }
    return wxString::Format(wxGetTranslation(words.several), static_cast<int>(items.size()), pids);
}

// The things left in the outcome's order; those of one kind that come one
// per process together, where the kind has words for several.
std::vector<std::vector<const OutcomeItem*>> groupsLeft(const std::vector<OutcomeItem>& items) {
    std::vector<std::vector<const OutcomeItem*>> groups;
    for (const auto& item : items) {
        if (!item.left) {
            continue;
        }
        const KindWords* words = wordsFor(item.kind);
        const bool joins = !groups.empty() && item.pid != 0 && words != nullptr &&
                           words->several != nullptr &&
                           std::strcmp(groups.back().front()->kind, item.kind) == 0;
        if (!joins) {
            groups.emplace_back();
        }
        groups.back().push_back(&item);
    }
    return groups;
}

// What the things of one kind are, on one line; a kind without words of its
// own still shows, by its name.
wxString whatLeft(const std::vector<const OutcomeItem*>& items) {
    const OutcomeItem& first = *items.front();
    const KindWords* words = wordsFor(first.kind);
    if (words == nullptr) {
        return wxString::FromUTF8(first.kind);
    }
    return items.size() > 1 ? severalLeft(*words, items) : oneLeft(*words, first);
}

// Why such a thing is left and what to do, on the line below it.
wxString whyLeft(const OutcomeItem& item) {
    const KindWords* words = wordsFor(item.kind);
    const wchar_t* why = hindranceWords(item.hindrance);
    if (why == nullptr && words != nullptr) {
        why = words->why;
    }
    return why == nullptr ? wxString() : L"\n  " + wxGetTranslation(why);
}

// The lines of what is there of the package, drivers first: what a run
// left, each kind with why and what to do (`withReasons`), or what a preview
// found for a run to take care of.
wxString thingsThere(const UninstallOutcome& outcome, bool withReasons) {
    wxString lines;
    const auto items = outcomeItems(outcome);
    for (const auto& group : groupsLeft(items)) {
        lines +=
            L"\n\u2022 " + whatLeft(group) + (withReasons ? whyLeft(*group.front()) : wxString());
    }
    return lines;
}

// A preview's blocker: what it keeps, and why in the system's own words.
wxString blockerLine(const Blocker& blocker) {
    // dpkg's lock keeps the install folder, which the line names.
    const OutcomeItem item =
        blocker.what == Blocker::What::PackageLock
            ? OutcomeItem{OutcomeKind::kInstallFolder, DriverPaths::kInstallFolder, {}, 0, true}
            : blockerItem(blocker);
    const wxString why =
        blocker.reason.empty() ? wxString() : L": " + wxString::FromUTF8(blocker.reason);
    return L"\n\u2022 " + whatLeft({&item}) + why;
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
    if (outcome.complete()) {
        message.caption = wxGetTranslation(L"提示");
        message.text =
            isTheTextsVersion()
                ? wxGetTranslation(L"Zorvane Vyx Drivers V7.0 程序卸载完成。")
                : withVersion(wxGetTranslation(L"Zorvane Vyx Drivers V%s 程序卸载完成。"));
        return message;
    }
    message.caption = wxGetTranslation(L"卸载未完成");
    message.text = leftHeading(outcome) + thingsThere(outcome, true);
    message.somethingLeft = true;
    return message;
}

OutcomeMessage describePreview(const UninstallOutcome& outcome) {
    OutcomeMessage message;
    message.caption = wxGetTranslation(L"提示");
    const wxString things = thingsThere(outcome, false);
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
    // The temporary UTF-8 buffer lives until the call ends.
    std::fprintf(stderr, "%s\n", message.text.utf8_str().data());
    std::fflush(stderr);
}
