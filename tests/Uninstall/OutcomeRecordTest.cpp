// What a run leaves for an administrator's tools, read by those tools: the
// entries that journalctl shows from a private journald in the sandbox, and
// the JSON object of --json, parsed by a JSON library. Each case runs the
// programs as built, as root, on a staged install with a running driver.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testsupport::kBundle;
using testsupport::kGlobalAutostart;
using testsupport::kPreferences;
using testsupport::kStagedInstallFolder;
using testsupport::kUserAutostart;

// Run in the sandbox after a journald of its own has started: starts the
// driver (stopped with SIGSTOP when STOP_DRIVER is set, so that it cannot
// end) and runs the command, on a pseudo-terminal fed with ANSWER when that is set.
const char* const kScenario = R"sh(
"$FOLDER/Corvantile.app/AppRun" "$STAGE/driver-report" & driver=$!
for i in $(seq 400); do
    [ "$(readlink /proc/$driver/exe)" = "$FOLDER/Corvantile.app/AppRun" ] &&
        waits_for_stop $driver && break
    sleep 0.05
done
echo $driver > "$STAGE/driver-pid"
[ -n "$STOP_DRIVER" ] && kill -STOP $driver
if [ -n "${ANSWER+set}" ]; then
    printf '%s\n' "$ANSWER" > "$STAGE/answer"
    script -qec "$(printf '%q ' "$@")" /dev/null < "$STAGE/answer" > "$STAGE/stderr"
else
    "$@" < /dev/null > "$STAGE/stdout" 2> "$STAGE/stderr"
fi
status=$?
kill -KILL $driver 2>/dev/null
exit $status
)sh";

// How the stage is prepared for a case.
enum class Setup {
    Installed,      // the install, both items, the preferences and a running driver
    // A stopped process keeps an interrupt pending until it is continued, so the program can
    // signal this driver and still finds it running afterwards. The scenario's final SIGKILL ends
    // it even while it is stopped.
    DriverStuck,    // the same, with a driver that cannot end (stopped)
    Untrusted,      // an /Applications that every user can write
    NoAllUsersItem, // the all-users item missing
};

// One staged install and one run on it. The constructor lays out the files, run() executes a
// program in the sandbox, and the readers below pick up what the scenario script left on the
// stage, so they have something to read only after run(). A second run() on the same object would
// start from what the first one left and write over its notes; each test therefore builds its own
// Scenario.
class Scenario {
public:
    // Every setup starts from the same package and user files and differs from Installed in one
    // point, so a case's outcome can be traced to that point. DriverStuck changes nothing here: it
    // takes effect in run(), through the script's environment.
    explicit Scenario(Setup setup) : m_setup(setup) {
        ::chmod(stage.path().c_str(), 0755);
        testsupport::stagePackage(stage.path());
        if (setup != Setup::NoAllUsersItem) {
            testsupport::writeFile(stage / (kGlobalAutostart + "/Corvantile.desktop"),
                                   testsupport::desktopEntry("Corvantile", kBundle + "/AppRun"));
        }
        // The folder is made for every setup, so NoAllUsersItem lacks the item alone and not the
        // folder that the item belongs in.
        testsupport::makeFolders(stage / kGlobalAutostart);
        testsupport::writeFile(stage / (kUserAutostart + "/zorvane.desktop"),
                               testsupport::desktopEntry("Zorvane Vyx", kBundle + "/AppRun"));
        testsupport::writeFile(stage / kPreferences, "<plist/>\n");
        // The script is executed by its path, so it needs the execute bits and its first line.
        // kWaitsForStop has to come before kScenario, which calls waits_for_stop without defining
        // it.
        testsupport::writeFile(stage / "scenario.sh",
                               "#!/bin/bash" + testsupport::kWaitsForStop + kScenario, 0755);
        // Done last, when everything is staged. The sticky bit in 01777 keeps users from deleting
        // each other's entries, yet the cases expect the folder to be refused all the same: that
        // others can write there is enough.
        if (setup == Setup::Untrusted) {
            ::chmod((stage / "Applications").c_str(), 01777);
        }
    }

    // Runs `program` on the stage and gives back its own exit status. The status passes through
    // the scenario script, the shell around it and, with an answer, through `script`, whose -e
    // option makes it end with its child's status. A null `answer` means no terminal at all.
    int run(const std::string& program, const std::vector<std::string>& arguments,
            const char* answer = nullptr) {
        // Without the two display variables no window can be opened, so Uninstall is left with the
        // terminal or with nobody to ask. C.UTF-8 keeps the messages in the language that the
        // cases quote. STAGE is the stage's own path, for the script's notes; FOLDER is the
        // install folder as the programs see it inside the sandbox.
        std::vector<std::string> command{"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                         "LANG=C.UTF-8",
                                         "STAGE=" + stage.path(),
                                         "FOLDER=/" + kStagedInstallFolder,
                                         "XDG_CONFIG_HOME=" + (stage / "home/.config")};
        // The script tests this one for being non-empty, so it is passed only when the driver has
        // to be stopped.
        if (m_setup == Setup::DriverStuck) {
            command.push_back("STOP_DRIVER=1");
        }
        // The script tests whether ANSWER is set, not whether it holds text: an empty answer still
        // gives a terminal, on which only Enter is typed.
        if (answer != nullptr) {
            command.push_back(std::string("ANSWER=") + answer);
        }
        // The words after the -c text become $0, $1 and so on. For run("Uninstall", {"--yes"}), $0
        // is the scenario script, $1 the path of Uninstall and $2 "--yes", so "$0" "$@" runs the
        // script with the whole command as its arguments. The status is put aside at once, because
        // saving the journal would replace $?, and the journal has to be saved while its journald
        // still runs.
        command.insert(command.end(),
                       {"/bin/bash", "-c",
                        testsupport::startPrivateJournal() + "\"$0\" \"$@\"; status=$?; " +
                            testsupport::saveJournal(stage / "journal") + "exit $status",
                        stage / "scenario.sh", testsupport::programPath(program)});
        command.insert(command.end(), arguments.begin(), arguments.end());
        // Only the status is returned here; what the program wrote is in the stage's files, since
        // the script redirects it there.
        return testsupport::runSandboxed(stage.path(), command, "", 60).status;
    }

    // The driver's id as the script got it from the shell, which is the number the program under
    // test sees too. It exists only once the script has started the driver, so the tables carry
    // "$DRIVER" in its place.
    std::string driverPid() const {
        std::string pid = testsupport::readFile(stage / "driver-pid");
        // Cuts the newline that echo wrote: "412\n" becomes "412". Without a newline, find() gives
        // npos and the whole text is kept.
        return pid.substr(0, pid.find('\n'));
    }

    // The package's journal entries, each parsed from journalctl's JSON lines.
    std::vector<json> journal() const { return testsupport::readJournal(stage / "journal"); }

    // Only a run without an answer writes this file; on a pseudo-terminal both streams end up in
    // errors().
    std::string output() const { return testsupport::readFile(stage / "stdout"); }
    // Standard error alone, or, for a run with an answer, all that appeared on the
    // pseudo-terminal.
    std::string errors() const { return testsupport::readFile(stage / "stderr"); }

    // Public, because the tests also look at the staged files themselves after a run.
    testsupport::TempDir stage;

private:
    // Kept for run(), since a stopped driver is a matter of the script's environment and not of
    // the files.
    Setup m_setup;
};

// `text` with every "$DRIVER" replaced by the driver's process id.
std::string withDriver(std::string text, const std::string& pid) {
    // 7 is the length of "$DRIVER": with the id 412, "driver $DRIVER" becomes "driver 412". The
    // search starts over after each replacement and comes to an end because an id has only digits
    // and brings in no new "$DRIVER".
    for (auto at = text.find("$DRIVER"); at != std::string::npos; at = text.find("$DRIVER")) {
        text.replace(at, 7, pid);
    }
    return text;
}

// Whether an entry has every field of `fields` with its value.
bool matches(const json& entry, const std::map<std::string, std::string>& fields) {
    // Only the named fields are compared, so an entry may have more of them, such as those
    // journald adds itself. An empty `fields` matches every entry.
    for (const auto& [name, value] : fields) {
        // The order of the tests matters: reading a missing name from a const object is undefined
        // in the JSON library. journalctl can also show a field as something other than a string,
        // for example as an array when an entry has it twice; such a field does not match.
        if (!entry.contains(name) || !entry[name].is_string() || entry[name] != value) {
            return false;
        }
    }
    return true;
}

// ---- The journal ----

struct JournalCase {
    // Becomes the last part of the test's name, so GoogleTest takes only letters, digits and
    // underscores in it, and no name twice within a suite.
    const char* name;
    Setup setup;
    const char* program;
    std::vector<std::string> arguments;
    // What the program has to exit with. In these rows 0 is a finished run, 1 one that left or
    // lacked something, and 3 a question answered with no.
    int status;
    // Field values that one entry each must have ("$DRIVER": the driver's id).
    std::vector<std::map<std::string, std::string>> entries;
    std::vector<std::string> absentActions; // ZVD_ACTION values that no entry may have
    const char* answer = nullptr;           // typed on a pseudo-terminal; null: no terminal
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of JournalCase.
// Without it a failure would show the row as raw bytes.
void PrintTo(const JournalCase& row, std::ostream* out) {
    *out << row.name;
}

class JournalTest : public ::testing::TestWithParam<JournalCase> {};

// Runs the row's program, then asks two things of the saved journal: that each wanted set of
// fields is found together in a single entry, and that no entry has one of the absent actions. The
// order of the entries is not compared, nor are entries that the row does not mention.
TEST_P(JournalTest, JournalctlShowsEachActionAndTheRunsSummary) {
    const auto& row = GetParam();
    Scenario scenario(row.setup);

    // An expectation and not an assertion, so that a wrong status does not hide what the journal
    // says about the run.
    EXPECT_EQ(scenario.run(row.program, row.arguments, row.answer), row.status)
        << scenario.errors();

    const auto entries = scenario.journal();
    // Gathered once for the failure messages, which need every entry to show how the nearest one
    // differs.
    std::ostringstream shown;
    for (const auto& entry : entries) {
        shown << entry.dump() << '\n';
    }
    for (const auto& wanted : row.entries) {
        std::map<std::string, std::string> fields;
        for (const auto& [name, value] : wanted) {
            // The id can be filled in only now, after the run; the table was built before any
            // driver was started.
            fields[name] = withDriver(value, scenario.driverPid());
        }
        // All fields must be in the same entry. A signal-driver entry for another process and a
        // separate entry naming $DRIVER would not add up to a match.
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const json& entry) { return matches(entry, fields); }))
            << "no entry with " << json(fields).dump() << " among\n"
            << shown.str();
    }
    for (const auto& action : row.absentActions) {
        // The action alone decides here, whatever the entry's outcome: a refused or failed attempt
        // counts as much as a finished one.
        EXPECT_FALSE(std::any_of(entries.begin(), entries.end(),
                                 [&](const json& entry) {
                                     return matches(entry, {{"ZVD_ACTION", action}});
                                 }))
            << action << " among\n"
            << shown.str();
    }
}

// Expected wherever the driver is sent its signal, also in DriverThatWillNotStop: "signalled"
// tells that the signal was sent, not that the driver ended. Numbers are written as strings,
// because matches() accepts string fields only. The user is root because the scenario starts the
// driver as root.
const std::map<std::string, std::string> kDriverSignalled{{"ZVD_ACTION", "signal-driver"},
                                                          {"ZVD_OUTCOME", "signalled"},
                                                          {"ZVD_PID", "$DRIVER"},
                                                          {"ZVD_UID", "0"},
                                                          {"ZVD_USER", "root"},
                                                          {"ZVD_EXE", kBundle + "/AppRun"}};
// The path is the one seen inside the sandbox, without the stage's own path in front.
const std::map<std::string, std::string> kAllUsersItemRemoved{
    {"ZVD_ACTION", "remove-login-item"},
    {"ZVD_OUTCOME", "done"},
    {"ZVD_FILE", "/etc/xdg/autostart/Corvantile.desktop"}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, JournalTest,
    ::testing::Values(
        JournalCase{"UninstallYes", Setup::Installed, "Uninstall", {"--yes"}, 0,
                    {kDriverSignalled, kAllUsersItemRemoved,
                     {{"ZVD_ACTION", "remove-install-folder"}, {"ZVD_OUTCOME", "removed"},
                      {"ZVD_FILE", "/Applications/Zorvane Vyx Drivers"}},
                     {{"ZVD_ACTION", "uninstall"}, {"ZVD_OUTCOME", "complete"},
                      {"ZVD_WAY", "yes"}, {"ZVD_STATUS", "0"}, {"PRIORITY", "5"}}},
                    {"driver-running"}},
        JournalCase{"SystemOnly", Setup::Installed, "Uninstall", {"--yes", "--system-only"}, 0,
                    {kDriverSignalled, kAllUsersItemRemoved,
                     {{"ZVD_ACTION", "uninstall"}, {"ZVD_OUTCOME", "complete"},
                      {"ZVD_WAY", "system-only"}, {"ZVD_STATUS", "0"}}},
                    {"remove-install-folder"}},
        // An upgrade's step: the drivers stop, every item stays.
        JournalCase{"DriversOnly", Setup::Installed, "Uninstall", {"--yes", "--drivers-only"}, 0,
                    {kDriverSignalled,
                     {{"ZVD_ACTION", "uninstall"}, {"ZVD_OUTCOME", "complete"},
                      {"ZVD_WAY", "drivers-only"}, {"ZVD_STATUS", "0"}}},
                    {"remove-install-folder", "remove-login-item"}},
        JournalCase{"DriverThatWillNotStop", Setup::DriverStuck, "Uninstall", {"--yes"}, 1,
                    {kDriverSignalled,
                     {{"ZVD_ACTION", "driver-running"}, {"ZVD_OUTCOME", "left"},
                      {"ZVD_PID", "$DRIVER"}, {"ZVD_USER", "root"}},
                     {{"ZVD_ACTION", "uninstall"}, {"ZVD_OUTCOME", "incomplete"},
                      {"ZVD_STATUS", "1"}, {"ZVD_LEFT", "driver $DRIVER"}}},
                    {}},
        JournalCase{"UntrustedFolder", Setup::Untrusted, "Uninstall", {"--yes"}, 1,
                    {{{"ZVD_ACTION", "remove-install-folder"}, {"ZVD_OUTCOME", "refused"}},
                     {{"ZVD_ACTION", "uninstall"}, {"ZVD_OUTCOME", "incomplete"},
                      {"ZVD_STATUS", "1"}, {"ZVD_LEFT", "install-folder /Applications/Zorvane Vyx Drivers"}}},
                    {"signal-driver"}},
        JournalCase{"InstallAddsTheItem", Setup::NoAllUsersItem, "install", {}, 0,
                    {{{"ZVD_ACTION", "add-login-item"}, {"ZVD_OUTCOME", "done"},
                      {"ZVD_FILE", "/etc/xdg/autostart/Corvantile.desktop"}},
                     {{"ZVD_ACTION", "install"}, {"ZVD_OUTCOME", "present"}, {"ZVD_STATUS", "0"}}},
                    {}},
        JournalCase{"InstallRefusedOverAnUntrustedFolder", Setup::Untrusted, "install", {}, 1,
                    {{{"ZVD_ACTION", "install"}, {"ZVD_OUTCOME", "missing"}, {"ZVD_STATUS", "1"}}},
                    {"add-login-item"}},
        JournalCase{"YesOnTheTerminal", Setup::Installed, "Uninstall", {}, 0,
                    {kDriverSignalled,
                     {{"ZVD_ACTION", "uninstall"}, {"ZVD_OUTCOME", "complete"},
                      {"ZVD_WAY", "terminal"}, {"ZVD_STATUS", "0"}}},
                    {}, "y"},
        JournalCase{"NoOnTheTerminalRecordsNothing", Setup::Installed, "Uninstall", {}, 3,
                    {}, {"uninstall", "signal-driver", "remove-login-item"}, "n"},
        JournalCase{"CheckRecordsNothing", Setup::Installed, "install", {"--check"}, 0,
                    {}, {"install", "add-login-item"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- --json ----

struct JsonCase {
    const char* name;
    Setup setup;
    const char* program;
    std::vector<std::string> arguments;
    // Compared twice: with the program's exit status and with the "status" member of the object,
    // so the two cannot drift apart.
    int status;
    // The object's members that must have these values, as JSON text
    // ("$DRIVER": the driver's id); for "removed", "left", "present" and
    // "missing", each element of the given array must be in the object's.
    std::map<std::string, std::string> members;
    // Checked in both directions: a row with false fails as soon as one character reaches standard
    // error, and a row with true fails when nothing does.
    bool humanText;                            // whether standard error says anything
    // For a kind that must not be named whatever its other members are; DriversOnly uses it for
    // login items, which that run has to leave alone.
    std::vector<std::string> absentKinds = {}; // kinds in neither "removed" nor "left"
};

void PrintTo(const JsonCase& row, std::ostream* out) {
    *out << row.name;
}

class JsonOutputTest : public ::testing::TestWithParam<JsonCase> {};

// Tells the members that hold arrays of things, for which the tests look up each wanted element on
// its own, from the plain ones, which are compared whole. An array whose name is not in this list
// would be compared whole as well, with its order.
bool isList(const std::string& name) {
    return name == "removed" || name == "left" || name == "present" || name == "missing" ||
           name == "would_remove" || name == "would_stop" || name == "would_block";
}

TEST_P(JsonOutputTest, StandardOutputIsOneObjectTellingTheOutcome) {
    const auto& row = GetParam();
    Scenario scenario(row.setup);

    EXPECT_EQ(scenario.run(row.program, row.arguments), row.status) << scenario.errors();

    // Read as a whole and not line by line: accept() refuses any text after the object, so a stray
    // message on standard output fails the test. It also has to come before parse(), which throws
    // on bad input.
    const std::string output = scenario.output();
    // One object on one line: a parser takes the whole of standard output.
    ASSERT_TRUE(json::accept(output)) << output;
    const json object = json::parse(output);
    // value() throws on anything but an object, so a bare array or number has to stop the test
    // here.
    ASSERT_TRUE(object.is_object()) << output;
    // A missing "status" reads as -1, which no row expects, and so fails as a plain mismatch.
    EXPECT_EQ(object.value("status", -1), row.status) << output;
    for (const auto& [name, text] : row.members) {
        // The id goes in before parsing, because {"pid":$DRIVER} is not JSON yet. With 412 it
        // becomes {"pid":412}, a number, so an object that gave the id as a string would not
        // match.
        const json wanted = json::parse(withDriver(text, scenario.driverPid()));
        ASSERT_TRUE(object.contains(name)) << name << " in " << output;
        if (!isList(name)) {
            EXPECT_EQ(object[name], wanted) << name << " in " << output;
            continue;
        }
        // Elements are compared whole: the order of their keys does not matter, but a key more or
        // less does. The position in the list is free.
        for (const auto& element : wanted) {
            const auto& listed = object[name];
            EXPECT_NE(std::find(listed.begin(), listed.end(), element), listed.end())
                << element.dump() << " not in " << name << " of " << output;
        }
    }
    for (const auto& kind : row.absentKinds) {
        for (const char* list : {"removed", "left"}) {
            // The empty array stands in for a list that the object does not have, and "" for an
            // element without a kind, so neither throws.
            for (const auto& element : object.value(list, json::array())) {
                EXPECT_NE(element.value("kind", ""), kind) << list << " of " << output;
            }
        }
    }
    EXPECT_EQ(!scenario.errors().empty(), row.humanText) << scenario.errors();
}

// A bare C string, so the rows that join it start with std::string: two string literals cannot be
// added. The same holds for the other fragments of this kind.
const char* const kFolderJson =
    R"({"kind":"install-folder","path":"/Applications/Zorvane Vyx Drivers"})";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, JsonOutputTest,
    ::testing::Values(
        JsonCase{"Complete", Setup::Installed, "Uninstall", {"--yes", "--json"}, 0,
                 {{"program", R"("Uninstall")"}, {"complete", "true"}, {"left", "[]"},
                  {"removed", std::string("[{\"kind\":\"driver\",\"pid\":$DRIVER},") + kFolderJson +
                              R"(,{"kind":"all-users-login-items","path":"/etc/xdg/autostart"})"
                              R"(,{"kind":"user-login-item","name":"Zorvane Vyx"}])"}},
                 true},
        JsonCase{"CompleteAndQuiet", Setup::Installed, "Uninstall", {"-yq", "--json"}, 0,
                 {{"complete", "true"}}, false},
        JsonCase{"PartialWithADriverThatWillNotStop", Setup::DriverStuck, "Uninstall",
                 {"--yes", "--json"}, 1,
                 {{"complete", "false"}, {"left", R"([{"kind":"driver","pid":$DRIVER}])"},
                  {"removed", std::string("[") + kFolderJson + "]"}},
                 true},
        JsonCase{"RefusedOverAnUntrustedFolder", Setup::Untrusted, "Uninstall",
                 {"--yes", "--json", "--quiet"}, 1,
                 {{"complete", "false"}, {"left", std::string("[") + kFolderJson + "]"}},
                 false},
        JsonCase{"SystemOnly", Setup::Installed, "Uninstall", {"--yes", "--system-only", "--json"}, 0,
                 {{"system_only", "true"}, {"left", "[]"},
                  {"removed", R"([{"kind":"driver","pid":$DRIVER}])"}},
                 false},
        JsonCase{"DriversOnly", Setup::Installed, "Uninstall", {"--yes", "--drivers-only", "--json"}, 0,
                 {{"system_only", "true"}, {"drivers_only", "true"}, {"left", "[]"},
                  {"removed", R"([{"kind":"driver","pid":$DRIVER}])"}},
                 false, {"all-users-login-items"}},
        JsonCase{"CheckPresent", Setup::Installed, "install", {"--check", "--json"}, 0,
                 {{"program", R"("install")"}, {"missing", "[]"},
                  {"present", R"([{"kind":"all-users-login-item","path":"/etc/xdg/autostart/Corvantile.desktop"}])"}},
                 false},
        JsonCase{"CheckMissing", Setup::NoAllUsersItem, "install", {"--check", "--json", "-q"}, 1,
                 {{"present", "[]"},
                  {"missing", R"([{"kind":"all-users-login-item","path":"/etc/xdg/autostart"}])"}},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- --dry-run ----

// A preview makes the run's looks and changes nothing: the driver is never
// signalled (it would write the signal's name into its report), every file
// stays, nothing is recorded, and what it would remove, stop and be kept
// from is told on standard error and in the object.
struct PreviewCase {
    const char* name;
    Setup setup;
    std::vector<std::string> arguments;
    // What a real run would meet, not whether the preview itself worked: 1 when something would
    // keep the run from completing, such as a stopped driver or a folder that is not trusted.
    int status;
    std::map<std::string, std::string> members; // as JsonCase::members
    // Each is looked for as a part of the text, so it may end before its line does. "$DRIVER" and
    // "$STAGE" are filled in first.
    std::vector<std::string> told;              // lines that standard error holds
};

void PrintTo(const PreviewCase& row, std::ostream* out) {
    *out << row.name;
}

class PreviewTest : public ::testing::TestWithParam<PreviewCase> {};

// Looks at the stage and the journal before the object, so a preview that did change something is
// caught whatever it tells.
TEST_P(PreviewTest, ChangesNothingAndTellsWhatARunWouldMeet) {
    const auto& row = GetParam();
    Scenario scenario(row.setup);
    // Every row gets --json, so its own arguments hold only what sets the case apart.
    std::vector<std::string> arguments{"--json"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());

    EXPECT_EQ(scenario.run("Uninstall", arguments), row.status) << scenario.errors();

    // The scenario ends the driver with SIGKILL, which no process can catch, so that signal leaves
    // no report. A report could come only from a signal that the program sent.
    EXPECT_FALSE(testsupport::exists(scenario.stage / "driver-report"));
    EXPECT_TRUE(testsupport::exists(scenario.stage / kStagedInstallFolder));
    // Compared with the setup and not simply expected: where the item was missing, a preview must
    // not have made one either.
    EXPECT_EQ(testsupport::exists(scenario.stage / (kGlobalAutostart + "/Corvantile.desktop")),
              row.setup != Setup::NoAllUsersItem);
    EXPECT_TRUE(testsupport::exists(scenario.stage / (kUserAutostart + "/zorvane.desktop")));
    EXPECT_TRUE(testsupport::exists(scenario.stage / kPreferences));
    EXPECT_EQ(scenario.journal().size(), 0u);

    const std::string output = scenario.output();
    ASSERT_TRUE(json::accept(output)) << output;
    const json object = json::parse(output);
    EXPECT_EQ(object.value("dry_run", false), true) << output;
    EXPECT_EQ(object.value("status", -1), row.status) << output;
    // Fills in both placeholders; the lambda is called only after the run, when the id is known. 6
    // is the length of "$STAGE", and only its first occurrence is replaced, which is enough for
    // texts that name one path under the stage. The preferences need it, because they are given
    // with the stage's own path, while the install folder is not.
    const auto expanded = [&](const std::string& text) {
        std::string done = withDriver(text, scenario.driverPid());
        const auto at = done.find("$STAGE");
        return at == std::string::npos ? done : done.replace(at, 6, scenario.stage.path());
    };
    for (const auto& [name, text] : row.members) {
        const json wanted = json::parse(expanded(text));
        ASSERT_TRUE(object.contains(name)) << name << " in " << output;
        if (!isList(name)) {
            EXPECT_EQ(object[name], wanted) << name << " in " << output;
            continue;
        }
        // Equal lengths together with the search below mean that the list holds the wanted
        // elements and no others, in any order, as no row wants an element twice. A wanted "[]"
        // thus means that the list is empty.
        EXPECT_EQ(object[name].size(), wanted.size()) << name << " in " << output;
        for (const auto& element : wanted) {
            const auto& listed = object[name];
            EXPECT_NE(std::find(listed.begin(), listed.end(), element), listed.end())
                << element.dump() << " not in " << name << " of " << output;
        }
    }
    for (const auto& line : row.told) {
        EXPECT_NE(scenario.errors().find(expanded(line)), std::string::npos) << line << " in\n"
                                                                             << scenario.errors();
    }
}

const char* const kAllUsersJson = R"({"kind":"all-users-login-items","path":"/etc/xdg/autostart"})";
// Not JSON until the id is filled in, so it may be parsed only after expanded() or withDriver().
const char* const kDriverJson = R"({"kind":"driver","pid":$DRIVER})";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, PreviewTest,
    ::testing::Values(
        PreviewCase{"Everything", Setup::Installed, {"--dry-run"}, 0,
                    {{"would_stop", std::string("[") + kDriverJson + "]"},
                     {"would_remove", std::string("[") + kFolderJson + "," + kAllUsersJson +
                                      R"(,{"kind":"user-login-item","name":"Zorvane Vyx"})"
                                      R"(,{"kind":"preferences-file","path":"$STAGE/)" +
                                      kPreferences + R"("}])"},
                     {"would_block", "[]"}, {"system_only", "false"}},
                    {"• The running driver (process $DRIVER)",
                     "• Install folder /Applications/Zorvane Vyx Drivers"}},
        PreviewCase{"ADriverThatCannotEnd", Setup::DriverStuck, {"-n"}, 1,
                    {{"would_stop", std::string("[") + kDriverJson + "]"},
                     {"would_block", R"([{"kind":"driver","pid":$DRIVER,"reason":)"
                                     R"("it is stopped (SIGSTOP), so the interrupt waits until it is continued"}])"}},
                    {"• The running driver (process $DRIVER): it is stopped (SIGSTOP)"}},
        PreviewCase{"AFolderRootMayNotBelieve", Setup::Untrusted, {"--dry-run"}, 1,
                    {{"would_stop", "[]"}},
                    // Without a folder to believe, no catalogue: the texts' own language.
                    {"/Applications/Zorvane Vyx Drivers: running as root, the install folder is "
                     "not trusted: /Applications can be written by users other than root"}},
        PreviewCase{"SystemOnly", Setup::Installed, {"--dry-run", "--system-only"}, 0,
                    {{"would_stop", std::string("[") + kDriverJson + "]"},
                     {"would_remove", std::string("[") + kAllUsersJson + "]"},
                     {"system_only", "true"}}, {}},
        PreviewCase{"DriversOnly", Setup::NoAllUsersItem, {"--dry-run", "--drivers-only", "-q"}, 0,
                    {{"would_stop", std::string("[") + kDriverJson + "]"}, {"would_remove", "[]"},
                     {"drivers_only", "true"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --json and --quiet only go with a run that asks nothing (--check for
// install): without it nothing runs, nothing is written on standard output,
// and the usage names the option.
struct UsageCase {
    const char* program;
    std::vector<std::string> arguments;
    const char* told;
};

class JsonUsageTest : public ::testing::TestWithParam<UsageCase> {};

// A usage error has to be found before anything is done: the install has a running driver and all
// its items, so a run that went ahead would have something to remove and to record.
TEST_P(JsonUsageTest, IsAUsageErrorThatWritesNoObject) {
    const auto& row = GetParam();
    Scenario scenario(Setup::Installed);

    EXPECT_EQ(scenario.run(row.program, row.arguments), 2);

    // A tool that reads standard output gets nothing here, and so cannot take a refusal for an
    // outcome.
    EXPECT_EQ(scenario.output(), "");
    EXPECT_NE(scenario.errors().find(row.told), std::string::npos) << scenario.errors();
    EXPECT_TRUE(testsupport::exists(scenario.stage / kStagedInstallFolder));
    EXPECT_EQ(scenario.journal().size(), 0u);
}

// No function names these cases, so GoogleTest numbers them from 0 in this order.
INSTANTIATE_TEST_SUITE_P(
    Arguments, JsonUsageTest,
    ::testing::Values(UsageCase{"Uninstall", {"--json"}, "--json goes with --yes"},
                      UsageCase{"Uninstall", {"-q"}, "--quiet goes with --yes"},
                      UsageCase{"install", {"--json"}, "--json goes with --check"}));

} // namespace
