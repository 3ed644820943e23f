#pragma once

#include "LoginItems.h"

#include <optional>
#include <string>

// Makes the driver application start at every login of every user.
class Controller : public LoginItems {
public:
    // Registers the driver bundle as an all-users login item unless an item for
    // it is there already; called once, right after start-up. Returns why no
    // item for the driver is there at the end, or nothing when one is.
    std::optional<std::string> awakeFromNib();

    // The entry file of the all-users login item for the driver bundle, or
    // none when there is no such item; changes nothing and asks for no right.
    std::optional<std::string> driverLoginItemFile() const;
};
