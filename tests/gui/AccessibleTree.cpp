// Prints what the accessibility bus knows about the windows of one running
// program: one line per accessible object, depth first, as
//   DEPTH <tab> ROLE <tab> NAME <tab> X,Y,WIDTH,HEIGHT <tab> STATES
// with line feeds in names written as \n, the extents in screen pixels and the
// states a space-separated selection of "showing" and "focused".
//
//   gui-accessible-tree PID
//
// Exits 1 when no program with that process id is registered (yet).

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string escaped(const char* text) {
    std::string result;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        if (*c == '\n') {
            result += "\\n";
        } else if (*c == '\t') {
            result += "\\t";
        } else {
            result += *c;
        }
    }
    return result;
}

void print(AtspiAccessible* object, int depth) {
    gchar* role = atspi_accessible_get_role_name(object, nullptr);
    gchar* name = atspi_accessible_get_name(object, nullptr);
    AtspiRect* box = nullptr;
    if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
        box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
        g_object_unref(component);
    }
    std::string states;
    if (AtspiStateSet* set = atspi_accessible_get_state_set(object)) {
        if (atspi_state_set_contains(set, ATSPI_STATE_SHOWING)) {
            states += "showing ";
        }
        if (atspi_state_set_contains(set, ATSPI_STATE_FOCUSED)) {
            states += "focused ";
        }
        g_object_unref(set);
    }
    std::printf("%d\t%s\t%s\t%d,%d,%d,%d\t%s\n", depth, role ? role : "", escaped(name).c_str(),
                box ? box->x : 0, box ? box->y : 0, box ? box->width : 0, box ? box->height : 0,
                states.c_str());
    g_free(box);
    g_free(role);
    g_free(name);

    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
            print(child, depth + 1);
            g_object_unref(child);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    const int pid = std::atoi(argv[1]);
    if (atspi_init() < 0) {
        return 1;
    }
    atspi_set_timeout(3000, 3000);
    int found = 0;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app != nullptr && int(atspi_accessible_get_process_id(app, nullptr)) == pid) {
            print(app, 0);
            found = 1;
        }
        if (app != nullptr) {
            g_object_unref(app);
        }
    }
    std::fflush(stdout);
    // Leave without tearing the bus connection down politely: the process is done.
    std::_Exit(found ? 0 : 1);
}
