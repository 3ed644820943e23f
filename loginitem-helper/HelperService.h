#pragma once

// What the login-item helper does for one request line, as root: only the
// changes that the two programs need, checked against the package's fixed names.

#include "driver/DriverProcesses.h"
#include "loginitems/Platform.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HelperService {
public:
    // Sends one reply line (without its newline); false when the channel is closed.
    using Reply = std::function<bool(std::string_view)>;

    HelperService();
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    // Serves one request line; false when a reply could not be sent.
    bool serve(std::string_view line, const Reply& reply);

private:
    bool serveDecoded(const std::optional<std::vector<std::string_view>>& words,
                      const Reply& reply);
    std::string addDriverItem(const std::vector<std::string_view>& words);
    std::string removeDriverItem(const std::vector<std::string_view>& words);
    bool run(const std::vector<std::string_view>& words, const Reply& reply);
    bool purgePackage(const std::vector<std::string_view>& words, const Reply& reply);
    bool runTool(const std::vector<std::string>& command, const Reply& reply);
    std::string interruptDrivers(const std::vector<std::string_view>& words);
    std::string runningDrivers(const std::vector<std::string_view>& words);

    AuthorizationRef m_authorization = nullptr;
    LSSharedFileListRef m_globalItems;
    // A driver gets one interrupt per run, however often a client asks.
    bool m_driversInterrupted = false;
    // What the drivers are told by in this session, read at the first
    // request about them, before anything was removed.
    std::optional<DriverProcesses::Sight> m_sight;
};
