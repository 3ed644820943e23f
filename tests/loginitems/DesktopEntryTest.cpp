#include "DesktopEntry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

using testsupport::TempDir;

struct EntryCase {
    const char* label;
    std::string body;
    std::optional<std::string> program; // what the entry starts; none: it must not resolve
};

std::optional<std::string> programOf(const std::string& path) {
    const auto entry = DesktopEntry::read(path);
    return entry ? DesktopEntry::execProgram(entry->exec) : std::nullopt;
}

const std::string kHead = "[Desktop Entry]\nType=Application\nName=Tool\n";

TEST(DesktopEntry, FileBodies) {
    const EntryCase cases[] = {
        {"plain program with arguments", kHead + "Exec=/usr/bin/tool --start %U\n",
         "/usr/bin/tool"},
        {"comments and blank lines first", "# made by hand\n\n" + kHead + "Exec=/opt/t\n",
         "/opt/t"},
        {"quoted program with blanks", kHead + "Exec=\"/opt/My Tool/run\" -x\n",
         "/opt/My Tool/run"},
        {"escaped blank", kHead + "Exec=\\s/opt/t\n", "/opt/t"},
        {"later groups are ignored", kHead + "Exec=/a\n[Desktop Action x]\nExec=/b\n", "/a"},
        {"localized keys are fine", kHead + "Name[de]=Werkzeug\nExec=/a\n", "/a"},
        {"relative program", kHead + "Exec=tool\n", std::nullopt},
        {"no Exec", kHead, std::nullopt},
        {"Exec only in a later group", kHead + "[Other]\nExec=/a\n", std::nullopt},
        {"line without a key", kHead + "Exec=/a\njust words\n", std::nullopt},
        {"key before any group", "Exec=/a\n" + kHead, std::nullopt},
        {"first group is not the entry", "[Other]\nExec=/a\n" + kHead, std::nullopt},
        {"repeated key", kHead + "Exec=/a\nExec=/b\n", std::nullopt},
        {"bad key name", kHead + "Ex ec=/a\n", std::nullopt},
        {"unclosed quote", kHead + "Exec=\"/opt/t\n", std::nullopt},
        {"field code in the program", kHead + "Exec=/usr/bin/%f\n", std::nullopt},
        {"unquoted shell character", kHead + "Exec=/usr/bin/a$b\n", std::nullopt},
        {"not UTF-8", kHead + "Comment=\xff\xfe\x80\nExec=/a\n", std::nullopt},
        {"NUL byte", kHead + std::string("Exec=/a\0/b\n", 11), std::nullopt},
        {"binary junk",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         std::nullopt},
        {"empty file", "", std::nullopt},
        {"too large",
         kHead + "Exec=/a\n" + "# " + std::string(DesktopEntry::kMaxFileSize, 'x') + "\n",
         std::nullopt},
    };
    TempDir folder;
    for (const auto& c : cases) {
        const std::string path = folder / "entry.desktop";
        testsupport::writeFile(path, c.body);
        EXPECT_EQ(programOf(path), c.program) << c.label;
    }
}

TEST(DesktopEntry, FilesThatAreNotRegularEntriesDoNotResolve) {
    TempDir folder;
    const std::string real = folder / "real.desktop";
    testsupport::writeFile(real, kHead + "Exec=/usr/bin/tool\n");
    ASSERT_EQ(programOf(real), "/usr/bin/tool");

    ASSERT_EQ(::symlink(real.c_str(), (folder / "link.desktop").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "folder.desktop").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo.desktop").c_str(), 0644), 0); // must not block the read
    for (const char* name : {"link.desktop", "folder.desktop", "fifo.desktop", "missing.desktop"}) {
        EXPECT_EQ(programOf(folder / name), std::nullopt) << name;
    }
}

TEST(DesktopEntry, ComposedEntriesKeepEveryCharacterOfTheProgram) {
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
        EXPECT_EQ(programOf(path), program) << *text;
    }
}

TEST(DesktopEntry, NamesRoundTripAndInvalidTextIsRefused) {
    EXPECT_EQ(DesktopEntry::parse(*DesktopEntry::compose(" Zorvane Vyx\t", "/a"))->name,
              " Zorvane Vyx\t");
    EXPECT_FALSE(DesktopEntry::compose("\xff", "/a"));
    EXPECT_FALSE(DesktopEntry::compose("Name", "/opt/\xc3"));
}

} // namespace
