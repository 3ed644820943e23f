#pragma once

#include "loginitems/LoginItems.h"

#include <optional>
#include <string>

// Makes the driver application start at every login of every user.
class Controller : public LoginItems {
public:
    // Registers the driver bundle as an all-users login item unless an item for
    // it is there already; called once, right after start-up. Returns why no
    // item for the driver is there at the end, or nothing when one is.
    std::optional<std::string> awakeFromNib();

    enum class ItemState { Present, Disabled, Missing };
    struct DriverItem {
        ItemState state = ItemState::Missing;
        std::string file; // the entry file, when there is one
    };

    // Whether the all-users login items hold one that a login would start
    // the driver from (see loginItemStarts), and whether every one there is disabled (Hidden=true:
    // an administrator's choice, which install keeps); changes nothing and asks for no right.
    DriverItem driverLoginItem() const;
};
