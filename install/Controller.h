#pragma once

#include "LoginItems.h"

// Makes the driver application start at every login of every user.
class Controller : public LoginItems {
public:
    // Registers the driver bundle as an all-users login item unless an item for
    // it is there already; called once, right after start-up.
    void awakeFromNib();
};
