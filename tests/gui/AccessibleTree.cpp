// Prints what the accessibility bus knows about the windows of one running
// program: one line per accessible object, depth first, as
//   DEPTH <tab> ROLE <tab> NAME <tab> X,Y,WIDTH,HEIGHT <tab> STATES
//   [<tab> X,Y,WIDTH,HEIGHT <tab> X,Y,WIDTH,HEIGHT;X,Y,WIDTH,HEIGHT;...]
// with line feeds in names written as \n, the extents in screen pixels and the
// states a space-separated selection of "showing" and "focused"; for an object
// with text, the extents of its last character follow, which show where its
// last line is drawn, and with --lines those of the first character of each
// line, which show where each line is. Given a role
// and a name, it instead clicks the first showing object of that role and name
// through its accessible "click" action, as a screen reader or an automation
// tool does.
//
//   gui-accessible-tree [--lines] PID [ROLE NAME]
//
// Exits 1 when no program with that process id is registered (yet), or when
// the object to click is not there or cannot be clicked.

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

// "X,Y,WIDTH,HEIGHT" of the character at `offset`; empty when it has none.
std::string characterBox(AtspiText* text, int offset) {
    AtspiRect* box =
        atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr);
    if (box == nullptr) {
        return {};
    }
    const std::string extents = std::to_string(box->x) + "," + std::to_string(box->y) + "," +
                                std::to_string(box->width) + "," + std::to_string(box->height);
    g_free(box);
    return extents;
}

// Whether the boxes of each line are asked for (--lines).
bool g_lines = false;

// "<tab>LAST" for an object with text, the box of its last character, and
// with --lines "<tab>FIRST;FIRST;...", that of the first character of each
// line as drawn; empty without text. The lines are found character by
// character, the accessible text's own lines being paragraphs.
std::string textBoxes(AtspiAccessible* object) {
    AtspiText* text = atspi_accessible_get_text_iface(object);
    const int count = text ? atspi_text_get_character_count(text, nullptr) : 0;
    std::string boxes;
    if (count > 0) {
        boxes = "\t" + characterBox(text, count - 1);
    }
    if (count > 0 && g_lines) {
        boxes += "\t";
        int lineTop = -1;
        for (int offset = 0; offset < count; ++offset) {
            AtspiRect* box =
                atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr);
            if (box != nullptr && box->height > 0 && box->y != lineTop) {
                boxes += (lineTop >= 0 ? ";" : "") + characterBox(text, offset);
                lineTop = box->y;
            }
            g_free(box);
        }
    }
    if (text != nullptr) {
        g_object_unref(text);
    }
    return boxes;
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
    std::printf("%d\t%s\t%s\t%d,%d,%d,%d\t%s%s\n", depth, role ? role : "", escaped(name).c_str(),
                box ? box->x : 0, box ? box->y : 0, box ? box->width : 0, box ? box->height : 0,
                states.c_str(), textBoxes(object).c_str());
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

AtspiAccessible* findShowing(AtspiAccessible* object, const std::string& role,
                             const std::string& name) {
    gchar* objectRole = atspi_accessible_get_role_name(object, nullptr);
    gchar* objectName = atspi_accessible_get_name(object, nullptr);
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool match = objectRole != nullptr && objectName != nullptr && role == objectRole &&
                       name == objectName && states != nullptr &&
                       atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_free(objectRole);
    g_free(objectName);
    if (states != nullptr) {
        g_object_unref(states);
    }
    if (match) {
        return static_cast<AtspiAccessible*>(g_object_ref(object));
    }
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        AtspiAccessible* found = child ? findShowing(child, role, name) : nullptr;
        if (child != nullptr) {
            g_object_unref(child);
        }
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

bool click(AtspiAccessible* app, const std::string& role, const std::string& name) {
    AtspiAccessible* target = findShowing(app, role, name);
    AtspiAction* action = target ? atspi_accessible_get_action_iface(target) : nullptr;
    bool clicked = false;
    const int count = action ? atspi_action_get_n_actions(action, nullptr) : 0;
    for (int i = 0; i < count && !clicked; ++i) {
        gchar* actionName = atspi_action_get_action_name(action, i, nullptr);
        if (actionName != nullptr && std::string(actionName) == "click") {
            // The program answers when its handler returns, which for OK is
            // after the whole uninstall run; the click has been made by then.
            GError* error = nullptr;
            atspi_action_do_action(action, i, &error);
            clicked = true;
            g_clear_error(&error);
        }
        g_free(actionName);
    }
    if (action != nullptr) {
        g_object_unref(action);
    }
    if (target != nullptr) {
        g_object_unref(target);
    }
    return clicked;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--lines") {
        g_lines = true;
        --argc;
        ++argv;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s [--lines] PID [ROLE NAME]\n", argv[0]);
        return 2;
    }
    const int pid = std::atoi(argv[1]);
    if (atspi_init() < 0) {
        return 1;
    }
    atspi_set_timeout(3000, 3000);
    bool found = false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app != nullptr && int(atspi_accessible_get_process_id(app, nullptr)) == pid) {
            if (argc == 4) {
                found = click(app, argv[2], argv[3]);
            } else {
                print(app, 0);
                found = true;
            }
        }
        if (app != nullptr) {
            g_object_unref(app);
        }
    }
    std::fflush(stdout);
    // Leave without tearing the bus connection down politely: the process is done.
    std::_Exit(found ? 0 : 1);
}
