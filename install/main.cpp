// The installer: a windowless program that registers the driver application as
// a login item of every user and quits. Arguments are ignored.

#include "Controller.h"

#include <cstdlib>

int main() {
    Controller controller;
    controller.awakeFromNib();
    return EXIT_SUCCESS;
}
