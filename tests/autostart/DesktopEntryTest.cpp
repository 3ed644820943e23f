#include "autostart/DesktopEntry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

using Programs = std::vector<std::string>;

// A reader that refuses or skips the entry adds no item, so a single program stands for one reader
// and an empty list for neither. "(none)" means something else: the reader accepts the entry, but
// no program can be told from its command.
struct EntryCase {
    const char* label;
    std::string body;
    Programs programs; // what the desktops start from it, GLib's reading first
};

// What the desktops start from `launches`, one program (or "(none)") each.
Programs programsIn(const std::vector<DesktopEntry::Launch>& launches) {
    Programs programs;
    for (const auto& launch : launches) {
        // launchedProgram looks through wrappers: "/usr/bin/env A=1 B= /opt/t -x" gives /opt/t. A
        // launch without a result still takes its place in the list, so that the position keeps
        // telling GLib's reading from systemd's.
        programs.push_back(DesktopEntry::launchedProgram(launch.arguments).value_or("(none)"));
    }
    return programs;
}

// Goes through the file reader, programsOfText through the one for text in memory. Tests set the
// two side by side to show that they agree.
Programs programsOf(const std::string& path) {
    return programsIn(DesktopEntry::read(path));
}

Programs programsOfText(const std::string& text) {
    return programsIn(DesktopEntry::parse(text));
}

// Enough for both readers to accept the entry, but without an Exec line it gives no launch; the
// "no Exec" row relies on that.
const std::string kHead = "[Desktop Entry]\nType=Application\nName=Tool\n";

// Entries read in place; the table of real consumers' verdicts on odd entries
// is AutostartConsumersTest. Where the two desktops read an entry alike, both
// readings show.
std::vector<EntryCase> fileBodies() {
    return {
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
        {"env with options",
         kHead + "Exec=env -i -u A -uB --unset=C --unset D - -- X=1 /opt/t -x\n",
         {"/opt/t", "/opt/t"}},
        {"env with split strings",
         kHead + "Exec=env -S'-u A -S /opt/t' -x\n",
         {"/opt/t", "/opt/t"}},
        {"env with a long split string",
         kHead + "Exec=env --split-string=/opt/t\n",
         {"/opt/t", "/opt/t"}},
        {"env with an option that does not run the program",
         kHead + "Exec=env --version /opt/t\n",
         {"(none)", "(none)"}},
        {"env option after an assignment is the program",
         kHead + "Exec=env A=1 -i /opt/t\n",
         {"(none)", "(none)"}},
        {"shell command",
         kHead + "Exec=/bin/sh -c 'exec /opt/t \"$@\"' sh\n",
         {"/opt/t", "/opt/t"}},
        {"shell without -c", kHead + "Exec=sh /opt/t\n", {"(none)", "(none)"}},
        {"own root under /proc",
         kHead + "Exec=/proc/self/root/proc/thread-self/root/opt/t\n",
         {"/opt/t", "/opt/t"}},
        {"relative program: systemd looks from the root",
         kHead + "Exec=opt/t\n",
         {"(none)", "/opt/t"}},
        {"%c is GLib's Name", kHead + "Exec=env %c\n", {"(none)", "(none)"}},
        {"%c with a program as Name",
         "[Desktop Entry]\nType=Application\nName=/opt/100% t\nExec=env %c -x %%c\n",
         {"/opt/100% t", "(none)"}},
        {"escaped semicolon: systemd takes it",
         kHead + "Exec=/opt/t a\\;b\n",
         {"/opt/t", "/opt/t"}},
        {"systemd joins a line ending in a backslash, passing over comments",
         kHead + "Exec=\"/opt/a\\\n# note\nb\"\n",
         {"/opt/a b"}},
        {"an empty line ends the joining",
         kHead + "Exec=/opt/a\\\n\nName=b\n",
         {"/opt/a", "/opt/a"}},
        {"escaped backslash at the end does not join; systemd drops it",
         kHead + "Exec=/opt/a\\\\\nb=1\n",
         {"/opt/a"}},
        {"systemd undoes C escapes once more",
         kHead + "Exec=/opt/\\\\\\\\x61\n",
         {"/opt/\\x61", "/opt/a"}},
        {"systemd refuses an unknown C escape", kHead + "Exec=/opt/\\\\\\\\z\n", {"/opt/\\z"}},
        {"systemd drops field codes standing as words",
         kHead + "Exec=env %f /opt/t\n",
         {"(none)", "/opt/t"}},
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
        // Lines that GLib is not asked about must be lines that it takes.
        {"blank inside another key: GLib takes it", kHead + "Exec=/a\nX Key=1\n", {"/a", "/a"}},
        {"blanks before '='", kHead + "Exec=/a\nX-Key \t =1\n", {"/a", "/a"}},
        {"key of other letters", kHead + "Exec=/a\nSchlüssel=1\n", {"/a", "/a"}},
        {"locale of all sorts", kHead + "Exec=/a\nName[sr_RS.UTF-8@latin]=x\n", {"/a", "/a"}},
        {"empty locale", kHead + "Exec=/a\nName[]=x\n", {"/a", "/a"}},
        {"blank in a locale: GLib refuses", kHead + "Exec=/a\nName[d e]=x\n", {"/a"}},
        {"text after a locale: GLib refuses", kHead + "Exec=/a\nName[de]x=y\n", {"/a"}},
        {"blank before a key's bracket: GLib refuses", kHead + "Exec=/a\nName [de]=x\n", {"/a"}},
        {"key ending in a blank before '[': GLib refuses", kHead + "Exec=/a\nX-Key [=1\n", {"/a"}},
        {"bracket in a group name: GLib refuses", kHead + "Exec=/a\n[X[1]]\n", {"/a"}},
        {"control character in a group name: GLib refuses", kHead + "Exec=/a\n[X\x01]\n", {"/a"}},
        {"empty group name: GLib refuses", kHead + "Exec=/a\n[]\n", {"/a"}},
        {"blanks after a group", kHead + "Exec=/a\n[X] \t\nY=1\n", {"/a", "/a"}},
        {"text after a group: both refuse", kHead + "Exec=/a\n[X] y\n", {}},
        {"group of other letters", kHead + "Exec=/a\n[Gruppe ü]\nY=1\n", {"/a", "/a"}},
        {"Encoding other than UTF-8: GLib refuses", kHead + "Encoding=Latin-1\nExec=/a\n", {"/a"}},
        {"Encoding other than UTF-8 in a later group: GLib takes it",
         kHead + "Exec=/a\n[X]\nEncoding=Latin-1\n",
         {"/a", "/a"}},
        {"Encoding without '=' in a later group: GLib refuses",
         kHead + "Exec=/a\n[X]\nEncoding\n",
         {"/a"}},
        // GLib drops one CR before each line end; the lines given back to it keep theirs.
        {"value ending in two CRs: GLib keeps one", kHead + "Exec=/a\r\r\n", {"/a\r", "/a"}},
        {"value ending in CR and NUL: GLib keeps the CR",
         kHead + std::string("Exec=/a\r\0\n", 10),
         {"/a\r", "/a"}},
        {"last line ending in CR: GLib keeps it", kHead + "Exec=/a\r", {"/a\r", "/a"}},
        {"group line ending in two CRs: GLib refuses", kHead + "Exec=/a\n[X]\r\r\n", {"/a"}},
        // Values that GLib is not asked about must be values that it gives back as they stand.
        {"blank after the type: GLib keeps it",
         "[Desktop Entry]\nType=Application \nName=T\nExec=/a\n",
         {"/a"}},
        {"blanks around '='",
         "[Desktop Entry]\nType = Application\nName=T\nExec =\t/a\n",
         {"/a", "/a"}},
        {"Hidden=1: both take it as true", kHead + "Hidden=1\nExec=/a\n", {}},
        {"Hidden=True: GLib's boolean is not", kHead + "Hidden=True\nExec=/a\n", {"/a"}},
        {"TryExec and Name with escapes",
         kHead + "Name=A\\sB\nTryExec=/b\\s\nExec=/a\n",
         {"/a", "/a"}},
        {"binary junk",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         {}},
        {"empty file", "", {}},
        {"comment line over 1 MiB: systemd refuses the file",
         kHead + "Exec=/a\n" + "# " + std::string(1024 * 1024, 'x') + "\n",
         {"/a"}},
        {"other line over 1 MiB: systemd refuses the file",
         kHead + "Exec=/a\n" + "Comment=" + std::string(1024 * 1024, 'x') + "\n",
         {"/a"}},
    };
}

// Everything that the readers give of a launch, hidden ones included.
std::vector<std::string> describe(const std::vector<DesktopEntry::Launch>& launches) {
    // One string for each launch, such as "name 'Tool' tryExec '' shown '/a'", so that a
    // comparison covers all these fields and a failure can be read. The quotes keep one argument
    // with a blank apart from two arguments.
    std::vector<std::string> described;
    for (const auto& launch : launches) {
        std::string text = "name '" + launch.name + "' tryExec '" + launch.tryExec + "' " +
                           (launch.hidden ? "hidden" : "shown");
        for (const auto& argument : launch.arguments) {
            text += " '" + argument + "'";
        }
        described.push_back(text);
    }
    return described;
}

// A file is read line by line, GLib asked only about the lines and values
// that need it; the same text read whole (GLib reading all of it) must give
// the same launches, to the last field.
TEST(DesktopEntry, FileBodies) {
    TempDir folder;
    // Without this, a hidden entry would give an empty list both ways, and the last comparison
    // would say nothing about its fields.
    const auto included = DesktopEntry::HiddenEntries::Included;
    for (const auto& c : fileBodies()) {
        const std::string path = folder / "entry.desktop";
        testsupport::writeFile(path, c.body);
        // EXPECT instead of ASSERT, so that one failing row does not hide those after it.
        EXPECT_EQ(programsOf(path), c.programs) << c.label;
        EXPECT_EQ(programsOfText(c.body), c.programs) << c.label << ", whole";
        // The programs could agree while names, flags or further arguments differ. This comparison
        // has no expected value of its own; the two checks before it tie the programs to the
        // table.
        EXPECT_EQ(describe(DesktopEntry::read(path, included)),
                  describe(DesktopEntry::parse(c.body, included)))
            << c.label;
    }
}

// Included, an entry's launches come with whether each reader takes it as
// hidden (GLib's reading first), whole or read line by line.
TEST(DesktopEntry, HiddenEntriesAreReadWhenIncluded) {
    struct Case {
        const char* label;
        std::string body;
        // One item for each launch. "hidden but no Exec" expects an empty list, since without a
        // command there is no launch to carry the flag.
        std::vector<bool> hidden;
    };
    // A comment longer than one piece makes the file larger than that, which brings in the reading
    // line by line without changing what the entry says.
    const std::string large = "# " + std::string(DesktopEntry::kPieceSize, 'x') + "\n";
    const std::vector<Case> cases{
        {"hidden", kHead + "Hidden=true\nExec=/a\n", {true, true}},
        {"hidden, read line by line", kHead + large + "Hidden=true\nExec=/a\n", {true, true}},
        {"not hidden", kHead + "Hidden=false\nExec=/a\n", {false, false}},
        {"no Hidden key", kHead + "Exec=/a\n", {false, false}},
        {"hidden but no Exec", kHead + "Hidden=true\n", {}},
    };
    TempDir folder;
    const std::string path = folder / "entry.desktop";
    for (const auto& c : cases) {
        testsupport::writeFile(path, c.body);
        std::vector<bool> hidden;
        // With the default the first two rows would come back empty, as the Hidden rows of
        // fileBodies show, and there would be no flag to look at.
        for (const auto& launch : DesktopEntry::read(path, DesktopEntry::HiddenEntries::Included)) {
            hidden.push_back(launch.hidden);
        }
        EXPECT_EQ(hidden, c.hidden) << c.label;
    }
}

// `count` copies of `line`.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

// A file larger than one piece is read line by line, keeping only what the
// readers use; it must be judged as the same text is judged whole (where GLib
// itself reads it).
TEST(DesktopEntry, EntriesReadInPiecesAreJudgedAsWholeOnes) {
    // The padding lines below are 51 bytes long, one more than the divisor, so together they
    // exceed one piece. A piece of 1000 bytes would give 21 lines, which is 1071 bytes.
    const auto lines = static_cast<int>(DesktopEntry::kPieceSize / 50) + 1;
    // Comments can also stand before the first group, where a key would make GLib refuse the file,
    // so this padding serves on both sides of the body.
    const std::string comments = repeated("# " + std::string(48, 'c') + "\n", lines);
    // Keys of another group add nothing to a launch, but GLib's verdict on the file depends on
    // them too, so they can't simply be passed over.
    const std::string otherGroup =
        "[X-Pad]\n" + repeated("X-Key=" + std::string(44, 'v') + "\n", lines);
    // A second group of the entry's own name, with another Exec and Name, shows whether both ways
    // of reading treat a repeated group alike.
    const std::string entryGroup = "[Desktop Entry]\nEncoding=UTF-8\nExec=/z\nName=Z\n" +
                                   repeated("Name[x]=" + std::string(42, 'n') + "\n", lines);
    TempDir folder;
    const std::string path = folder / "entry.desktop";
    for (const auto& c : fileBodies()) {
        // The line end after the body makes the padding begin on a new line even when the body has
        // none of its own, as with the empty file and the ELF junk.
        for (const auto& body : {comments + c.body, c.body + "\n" + comments,
                                 c.body + "\n" + otherGroup, c.body + "\n" + entryGroup}) {
            testsupport::writeFile(path, body);
            // The row's own programs are not used here, because padding can change them: the
            // second entry group brings another Exec. The same text judged whole is the measure
            // instead.
            EXPECT_EQ(programsOf(path), programsOfText(body)) << c.label;
        }
    }
}

// The names all end in ".desktop", so the suffix can't be the reason for turning one down; what
// counts is the kind of file at the end of the link. Anything but a regular file gives an empty
// list and no error.
TEST(DesktopEntry, LinksAreFollowedToRegularFilesOnly) {
    TempDir folder;
    const std::string real = folder / "real.desktop";
    testsupport::writeFile(real, kHead + "Exec=/usr/bin/tool\n");
    ASSERT_EQ(::mkdir((folder / "folder.desktop").c_str(), 0755), 0);
    // Opening a FIFO that has no writer normally waits for one, so a reader that opens before it
    // checks would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.desktop").c_str(), 0644), 0); // must not block the read
    // Names and targets lie in the same folder. missing.desktop is not created, which leaves that
    // link dangling.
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
        // ASSERT, because a link that was not made would also read as an empty list and let three
        // of the four rows pass for the wrong reason.
        ASSERT_EQ(::symlink((folder / c.target).c_str(), (folder / c.name).c_str()), 0);
        EXPECT_EQ(programsOf(folder / c.name), c.programs) << c.name;
    }
    // The folder and the FIFO once more without a link, so that the refusal does not hang on
    // having followed one.
    for (const char* name : {"folder.desktop", "fifo.desktop"}) {
        EXPECT_EQ(programsOf(folder / name), Programs{}) << name;
    }
}

TEST(DesktopEntry, ComposedEntriesKeepEveryCharacterOfTheProgram) {
    // Each program holds something with a meaning on the way through an entry: blanks and quotes
    // when the value is split into words, $ and ` within double quotes, % as the start of a field
    // code, and the newline as the end of a line. The blank at the very end would be easy to lose.
    const char* programs[] = {
        "/Applications/Zorvane Vyx Drivers/Corvantile.app/AppRun",
        "/opt/say \"hi\"/run",
        "/opt/it's/run",
        "/opt/$HOME/`id`/run",
        "/opt/100%/%f %%/run",
        "/opt/tab\tand\nnewline/run",
        "/opt/ leading and trailing /run ",
        "/opt/中文/run",
    };
    TempDir folder;
    for (const std::string program : programs) {
        const auto text = DesktopEntry::compose("Name", program);
        // compose gives no text for what it can't spell. The ASSERT keeps the lines below from
        // reading an empty optional.
        ASSERT_TRUE(text) << program;
        const std::string path = folder / "entry.desktop";
        testsupport::writeFile(path, *text);
        // Both readers must give back the exact program. The extra parentheses keep the comma
        // inside the braces from splitting the macro's arguments.
        EXPECT_EQ(programsOf(path), (Programs{program, program})) << *text;
    }
    // systemd undoes a backslash once more than GLib: no spelling serves both.
    EXPECT_FALSE(DesktopEntry::compose("Name", "/opt/back\\slash/run"));
}

// GLib holds only the [Desktop Entry] values it needs of a large file, so its
// verdicts on the whole file come from GLib checking every other line.
TEST(DesktopEntry, LargeEntriesAreJudgedLineByLine) {
    // A line is 107 bytes, so about 104 KiB lie between a row's first Exec line and what follows.
    const std::string padding = repeated("X-Key=" + std::string(100, 'v') + "\n", 1000);
    // Where GLib refuses the file, systemd's reading stays as the single item. The two Encoding
    // rows differ in the group alone: in the first group Latin-1 makes GLib refuse the file, in
    // [X] it does not.
    const EntryCase cases[] = {
        {"later Exec wins in GLib", kHead + "Exec=/a\n" + padding + "Exec=/b\n", {"/b", "/a"}},
        {"bad line far down", kHead + "Exec=/a\n" + padding + "junk\n", {"/a"}},
        {"bad key far down", kHead + "Exec=/a\n" + padding + "X Key[=1\n", {"/a"}},
        {"Encoding other than UTF-8 in the first group",
         kHead + "Exec=/a\n" + padding + "Encoding=Latin-1\n",
         {"/a"}},
        {"Encoding elsewhere is fine",
         kHead + "Exec=/a\n" + padding + "[X]\nEncoding=Latin-1\n",
         {"/a", "/a"}},
        {"key before the first group", "Exec=/b\n" + padding + kHead + "Exec=/a\n", {"/a"}},
    };
    TempDir folder;
    for (const auto& c : cases) {
        const std::string path = folder / "entry.desktop";
        testsupport::writeFile(path, c.body);
        // Judged from the file and then from memory. A reader that stopped within the padding
        // would report /a for GLib in the first row, not /b.
        EXPECT_EQ(programsOf(path), c.programs) << c.label;
        EXPECT_EQ(programsOfText(c.body), c.programs) << c.label << ", whole";
    }
}

// Keeps the order of the launches, GLib's name first. Without Exec there would be no launch and so
// no name, which is why the texts used here carry a program.
std::vector<std::string> namesOf(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& launch : DesktopEntry::parse(text)) {
        names.push_back(launch.name);
    }
    return names;
}

TEST(DesktopEntry, NamesRoundTripAndInvalidTextIsRefused) {
    // A blank standing bare after '=' is skipped by both readers, so compose has to write the
    // leading one in a form that survives. The tab at the end must come back as well.
    EXPECT_EQ(namesOf(*DesktopEntry::compose(" Zorvane Vyx\t", "/a")),
              (std::vector<std::string>{" Zorvane Vyx\t", " Zorvane Vyx\t"}));
    // The same rule as for a repeated Exec: GLib's launch carries the last Name, B, and systemd's
    // the first, A.
    EXPECT_EQ(namesOf("[Desktop Entry]\nType=Application\nName=A\nName=B\nExec=/a\n"),
              (std::vector<std::string>{"B", "A"}));
    // 0xff occurs nowhere in UTF-8, and 0xc3 begins a two-byte character whose second byte is
    // missing. The two calls put the bad text once into the name and once into the program, so
    // each argument is covered.
    EXPECT_FALSE(DesktopEntry::compose("\xff", "/a"));
    EXPECT_FALSE(DesktopEntry::compose("Name", "/opt/\xc3"));
}

} // namespace
