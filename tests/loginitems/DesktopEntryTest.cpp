/*
 * Checks both directions of the desktop entry code. Bodies are written to a file in a temporary
 * folder, read back through DesktopEntry::read, and reduced to the programs their launches would
 * start. Composed text takes the same way back, so that a path must survive writing and reading
 * unchanged. A read can yield one launch per desktop's reading, GLib's before systemd's, so the
 * expected lists carry meaning in their order as well as in their length.
 */
#include "DesktopEntry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

using Programs = std::vector<std::string>;

// Two programs mean that both readings start something, one that a single reading does, and an
// empty list that the entry is refused by both. "(none)" is different from an empty list: the
// launch exists, but its arguments name no program that can be followed.
struct EntryCase {
    const char* label;
    std::string body;
    Programs programs; // what the desktops start from it, GLib's reading first
};

// Keeps one element per launch, in the order that read returns them, and puts "(none)" where
// launchedProgram gives no value. Dropping such launches instead would make them look like refused
// entries.
Programs programsOf(const std::string& path) {
    Programs programs;
    for (const auto& launch : DesktopEntry::read(path)) {
        const auto program = DesktopEntry::launchedProgram(launch.arguments);
        programs.push_back(program.value_or("(none)"));
    }
    return programs;
}

// Ends with a newline and inside the entry group, so a case can append its keys directly. It has
// no Exec line, which leaves that key to each case.
const std::string kHead = "[Desktop Entry]\nType=Application\nName=Tool\n";

// Entries read in place; the table of real consumers' verdicts on odd entries
// is AutostartConsumersTest. Where the two desktops read an entry alike, both
// readings show.
TEST(DesktopEntry, FileBodies) {
    // Bodies with a NUL byte give their length, 11 for the Exec line, since a plain literal would
    // end at the NUL. The junk literal is split after \x7f because the E that follows would be
    // read as another hex digit. In the oversized body the x's alone equal kMaxFileSize, so the
    // rest takes it over the limit, and its valid Exec line shows that size is the reason for
    // refusal.
    const EntryCase cases[] = {
        {"plain program with arguments",
         kHead + "Exec=/usr/bin/tool --start %U\n",
         {"/usr/bin/tool", "/usr/bin/tool"}},
        {"comments and blank lines first",
         "# made by hand\n\n" + kHead + "Exec=/opt/t\n",
         {"/opt/t", "/opt/t"}},
        {"quoted program with blanks",
         kHead + "Exec=\"/opt/My Tool/run\" -x\n",
         {"/opt/My Tool/run", "/opt/My Tool/run"}},
        {"escaped blank", kHead + "Exec=\\s/opt/t\n", {"/opt/t", "/opt/t"}},
        {"later groups are ignored",
         kHead + "Exec=/a\n[Desktop Action x]\nExec=/b\n",
         {"/a", "/a"}},
        {"localized keys are fine", kHead + "Name[de]=Werkzeug\nExec=/a\n", {"/a", "/a"}},
        {"env and its assignments",
         kHead + "Exec=/usr/bin/env A=1 B= /opt/t -x\n",
         {"/opt/t", "/opt/t"}},
        {"env with an option is not followed",
         kHead + "Exec=env -i /opt/t\n",
         {"(none)", "(none)"}},
        {"dot and dot-dot components", kHead + "Exec=/opt//a/./b/../c\n", {"/opt/a/c", "/opt/a/c"}},
        {"dot-dot above the root", kHead + "Exec=/../../opt/t\n", {"/opt/t", "/opt/t"}},
        {"line without a key: systemd passes over it", kHead + "Exec=/a\njust words\n", {"/a"}},
        {"key before any group: systemd passes over it", "Exec=/b\n" + kHead + "Exec=/a\n", {"/a"}},
        {"repeated key: GLib takes the last, systemd the first",
         kHead + "Exec=/a\nExec=/b\n",
         {"/b", "/a"}},
        {"not UTF-8 in a value: systemd refuses",
         kHead + "Comment=\xff\xfe\x80\nExec=/a\n",
         {"/a"}},
        {"NUL byte ends the value", kHead + std::string("Exec=/a\0/b\n", 11), {"/a", "/a"}},
        {"relative program", kHead + "Exec=tool\n", {"(none)", "(none)"}},
        {"field code in the program", kHead + "Exec=/usr/bin/%f\n", {"(none)", "(none)"}},
        {"no Exec", kHead, {}},
        {"not an application", "[Desktop Entry]\nType=Link\nName=T\nExec=/a\n", {}},
        {"hidden: no session starts it", kHead + "Hidden=true\nExec=/a\n", {}},
        {"Exec only in a later group", kHead + "[Other]\nExec=/a\n", {}},
        {"first group is not the entry", "[Other]\nExec=/a\n" + kHead, {}},
        {"bad key name", kHead + "Ex ec=/a\n", {}},
        {"binary junk",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         {}},
        {"empty file", "", {}},
        {"too large",
         kHead + "Exec=/a\n" + "# " + std::string(DesktopEntry::kMaxFileSize, 'x') + "\n",
         {}},
    };
    TempDir folder;
    for (const auto& c : cases) {
        const std::string path = folder / "entry.desktop";
        testsupport::writeFile(path, c.body);
        EXPECT_EQ(programsOf(path), c.programs) << c.label;
    }
}

TEST(DesktopEntry, LinksAreFollowedToRegularFilesOnly) {
    TempDir folder;
    const std::string real = folder / "real.desktop";
    testsupport::writeFile(real, kHead + "Exec=/usr/bin/tool\n");
    // The folder and the FIFO carry the .desktop ending too, so that the kind of file decides and
    // not the name.
    ASSERT_EQ(::mkdir((folder / "folder.desktop").c_str(), 0755), 0);
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo((folder / "fifo.desktop").c_str(), 0644), 0); // must not block the read
    const struct {
        const char* name;
        const char* target;
        Programs programs;
    } cases[] = {
        {"link.desktop", "real.desktop", {"/usr/bin/tool", "/usr/bin/tool"}},
        {"link-to-folder.desktop", "folder.desktop", {}},
        {"link-to-fifo.desktop", "fifo.desktop", {}},
        {"dangling.desktop", "missing.desktop", {}},
    };
    for (const auto& c : cases) {
        // symlink does not look at its target, so the dangling case succeeds here and fails at the
        // read.
        ASSERT_EQ(::symlink((folder / c.target).c_str(), (folder / c.name).c_str()), 0);
        EXPECT_EQ(programsOf(folder / c.name), c.programs) << c.name;
    }
    // The same two without a link between, to show that the refusal does not depend on how the
    // path was reached.
    for (const char* name : {"folder.desktop", "fifo.desktop"}) {
        EXPECT_EQ(programsOf(folder / name), Programs{}) << name;
    }
}

TEST(DesktopEntry, ComposedEntriesKeepEveryCharacterOfTheProgram) {
    // Each path holds characters that mean something in the file's own escapes, in Exec quoting or
    // as field codes, such as backslashes, quotes, $ and %. Both readings must undo what compose
    // wrote.
    const char* programs[] = {
        "/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun",
        "/opt/say \"hi\"/run",
        "/opt/it's/run",
        "/opt/$HOME/`id`/run",
        "/opt/100%/%f %%/run",
        "/opt/back\\slash\\\\/run",
        "/opt/tab\tand\nnewline/run",
        "/opt/ leading and trailing /run ",
        "/opt/中文/run",
    };
    TempDir folder;
    for (const std::string program : programs) {
        const auto text = DesktopEntry::compose("Name", program);
        ASSERT_TRUE(text) << program;
        const std::string path = folder / "entry.desktop";
        testsupport::writeFile(path, *text);
        // The parentheses keep the comma within the braces from splitting the macro's arguments.
        EXPECT_EQ(programsOf(path), (Programs{program, program})) << *text;
    }
}

// Parses the text directly, without a file, and keeps the order of the readings.
std::vector<std::string> namesOf(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& launch : DesktopEntry::parse(text)) {
        names.push_back(launch.name);
    }
    return names;
}

TEST(DesktopEntry, NamesRoundTripAndInvalidTextIsRefused) {
    // Blanks at the ends of a value are normally dropped by a reader, so compose has to write them
    // in a form that survives.
    EXPECT_EQ(namesOf(*DesktopEntry::compose(" Zorvane Vyx\t", "/a")),
              (std::vector<std::string>{" Zorvane Vyx\t", " Zorvane Vyx\t"}));
    EXPECT_EQ(namesOf("[Desktop Entry]\nType=Application\nName=A\nName=B\nExec=/a\n"),
              (std::vector<std::string>{"B", "A"}));
    // The byte ff occurs nowhere in UTF-8, and c3 opens a two-byte sequence that ends too early.
    // One stands in the name and one in the program, so both arguments are checked.
    EXPECT_FALSE(DesktopEntry::compose("\xff", "/a"));
    EXPECT_FALSE(DesktopEntry::compose("Name", "/opt/\xc3"));
}

} // namespace
