// velkarnctl as a script meets it, without a running program: files of
// every kind, standard output that fails, the options scripts expect, the
// names people type, and discarding what waits.
#include "ctl_process.h"
#include "model/macro.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velkarn::test {
namespace {

using pylonet_sim::SimMemory;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class CtlScriptTest : public ::testing::Test {
protected:
    // The profile file as `export -` writes it to standard output.
    std::string Exported() {
        const CtlRun run = m_home.Run({"export", "-"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    }

    CtlHome m_home;
};

// Only a regular file is replaced and only a missing name created; a FIFO
// is written into; a dangling link, a folder and a block device are refused
// and left as they were.
TEST_F(CtlScriptTest, ExportWritesStreamsAndReplacesOnlyFiles) {
    const std::string image = Exported();
    // The size floor keeps the byte-for-byte comparisons below from passing on an empty or
    // truncated export.
    ASSERT_GT(image.size(), 1000u);

    const std::string file = m_home.Root().Write("old.fwc", "old");
    ::chmod(file.c_str(), 0640);
    CtlRun run = m_home.Run({"export", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Saved the three profiles and the macros to " + file + "\n");
    // The file written to disk holds exactly the bytes that `export -` writes to standard output.
    EXPECT_EQ(Slurp(file), image);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Exporting through a symbolic link writes the file it points to, and the link itself stays a
    // link.
    const std::string link = m_home.Root().File("link.fwc");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(m_home.Run({"export", link}).exitCode, 0);
    struct stat ls {};
    ASSERT_EQ(::lstat(link.c_str(), &ls), 0);
    EXPECT_TRUE(S_ISLNK(ls.st_mode)) << "the link is kept, its file replaced";

    const std::string fifo = m_home.Root().File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    // Opening a FIFO for writing blocks until a reader opens it, so a thread must read
    // concurrently or the export would hang; join waits for the reader to reach end of file.
    std::thread reader([&] { read = Slurp(fifo); });
    run = m_home.Run({"export", fifo, "--json"});
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With --json the reply names the target as given and counts the bytes written, which must
    // equal the size of the standard-output image.
    EXPECT_EQ(run.out, "{\"file\":\"" + fifo + "\",\"bytes\":" + std::to_string(image.size()) + "}\n");
    EXPECT_EQ(read, image);
    // The FIFO is written into, not replaced by a regular file.
    EXPECT_TRUE(IsFifo(fifo));

    const std::string dangling = m_home.Root().File("dangling.fwc");
    ASSERT_EQ(::symlink(m_home.Root().File("nowhere").c_str(), dangling.c_str()), 0);
    // Each refused target must exit with 1, print nothing on standard output and give exactly this
    // message; /dev/full is opened and the write then fails with ENOSPC, and a missing parent
    // folder is not created.
    const struct {
        std::string path;
        std::string message;
    } refused[] = {
        {dangling,
         "velkarnctl: " + dangling + ": is a symbolic link to a missing file; nothing was written\n"},
        {m_home.Root().Path(),
         "velkarnctl: " + m_home.Root().Path() +
             ": is a folder, not a file, a pipe or a character device; nothing was written\n"},
        {"/dev/full", "velkarnctl: /dev/full: No space left on device\n"},
        {m_home.Root().File("no/such/folder.fwc"),
         "velkarnctl: " + m_home.Root().File("no/such/folder.fwc") + ": No such file or directory\n"},
    };
    for (const auto& c : refused) {
        run = m_home.Run({"export", c.path});
        EXPECT_EQ(run.exitCode, 1) << c.path;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // The dangling link's target is still missing, so the refusal created nothing.
    EXPECT_EQ(::lstat(m_home.Root().File("nowhere").c_str(), &st), -1);
    // /dev/full is still the character device afterwards and was not replaced by a file.
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A relative name is velkarnctl's own folder's; one whose folder is gone
// is refused instead of landing somewhere else.
TEST_F(CtlScriptTest, RelativeNamesAreTheCallersFolder) {
    const std::string folder = m_home.Root().File("work");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The run starts in `folder`, so the relative name must resolve there and not in the test's
    // own working directory.
    CtlRun run = m_home.Run({"export", "backup.fwc"}, CtlRunOptions{.folder = folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Saved the three profiles and the macros to backup.fwc\n");
    // The relative-path file matches a fresh export byte for byte.
    EXPECT_EQ(Slurp(folder + "/backup.fwc"), Exported());

    run = m_home.Run({"import", "./backup.fwc", "--json"}, CtlRunOptions{.folder = folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The JSON keeps the name as typed, and pending is false because the import was sent to the
    // keyboard at once.
    EXPECT_EQ(run.out, "{\"file\":\"./backup.fwc\",\"sent\":true,\"pending\":false}\n");

    // A folder removed under the caller: velkarnctl starts in it after it went.
    const std::string gone = m_home.Root().File("gone");
    // The folder is made again on each pass because each run with folderGone leaves it removed;
    // the second mkdir would fail otherwise.
    for (const char* verb : {"export", "import"}) {
        ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
        // Both verbs must refuse the relative name rather than resolve it against some other
        // folder.
        run = m_home.Run({verb, "x.fwc"}, CtlRunOptions{.folder = gone, .folderGone = true});
        EXPECT_EQ(run.exitCode, 1) << verb;
        EXPECT_EQ(run.err,
                  "velkarnctl: x.fwc: the current folder no longer exists; give the file as a full path\n");
    }
    // Nothing landed in the parent of the vanished folder.
    EXPECT_FALSE(std::ifstream(m_home.Root().File("x.fwc")).good());
}

// `-` is standard output for export and standard input for import; a pipe
// is read as well.
TEST_F(CtlScriptTest, ImportReadsStandardInputAndPipes) {
    // Assign and apply, save that state, then reset A and apply again, so that a later import has
    // a visible change to restore.
    ASSERT_EQ(m_home.Run({"assign", "A", "key:B"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    const std::string saved = m_home.Root().Write("saved.fwc", Exported());
    ASSERT_EQ(m_home.Run({"assign", "A", "default"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    // A bare `A` line in the listing means the key is back to its default.
    EXPECT_NE(m_home.Run({"keys"}).out.find("\nA\n"), std::string::npos);

    // The saved file is fed as standard input, and `-` reads it; afterwards A is again mapped to
    // B.
    CtlRun run = m_home.Run({"import", "-"}, CtlRunOptions{.inputFile = saved});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Imported standard input and sent it to the keyboard\n");
    EXPECT_NE(m_home.Run({"keys"}).out.find("\nA -> Key (B)\n"), std::string::npos);

    // Input that is not a profile file is refused as a whole and changes nothing.
    run = m_home.Run({"import", "-"}, CtlRunOptions{.inputFile = m_home.Root().Write("junk", "junk")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "velkarnctl: standard input: not a profile file, or a damaged one; nothing was changed\n");

    const std::string fifo = m_home.Root().File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer thread blocks in opening the FIFO until velkarnctl opens it for reading, then
    // writes the saved profile and closes, giving the reader end of file.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << Slurp(saved); });
    run = m_home.Run({"import", fifo});
    writer.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A successful status run after the pipe import shows the command still works once the import
    // is done.
    EXPECT_EQ(run.out, "Imported " + fifo + " and sent it to the keyboard\n");
    // The private copy is gone again.
    EXPECT_EQ(m_home.Run({"status"}).exitCode, 0);
}

// Output that cannot be written is an error: a script must not take
// silence for success.
TEST_F(CtlScriptTest, FailedWritesToStandardOutputFail) {
    // /dev/full as standard output makes every write fail with ENOSPC; the error must go to
    // standard error with exit code 1, and the same holds for a large export.
    CtlRun run = m_home.Run({"status", "--json"}, CtlRunOptions{.outputFile = "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "velkarnctl: standard output: No space left on device\n");
    run = m_home.Run({"export", "-"}, CtlRunOptions{.outputFile = "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    // A closed standard output makes writes fail with EBADF, and that too is reported and fails
    // the run.
    run = m_home.Run({"status"}, CtlRunOptions{.closeOutput = true});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "velkarnctl: standard output: Bad file descriptor\n");
    // Nothing to write, nothing to fail.
    run = m_home.Run({"status", "--quiet"}, CtlRunOptions{.outputFile = "/dev/full"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(CtlScriptTest, OptionsScriptsExpect) {
    CtlRun run = m_home.Run({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 tests only for the prefix, so any version text after "velkarnctl " is
    // accepted.
    EXPECT_EQ(run.out.rfind("velkarnctl ", 0), 0u);

    // -q suppresses the confirmation, yet the change reaches the keyboard: selecting profile 2
    // leaves 1 in status byte 10 of the simulated memory.
    run = m_home.Run({"-q", "profile", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(m_home.Keyboard().status[10], 1);

    // A keyboard that takes 1.5 s a reply: --timeout ends the command.
    const auto start = std::chrono::steady_clock::now();
    // The simulator answers each report only after 1.5 s, and --timeout 1 must stop the command
    // first; the ten-second bound only checks that it did not wait for every slow reply.
    run =
        m_home.Run({"--timeout", "1", "lighting"}, CtlRunOptions{.env = {"PYLONET_SIM_LATENCY_US=1500000"}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("velkarnctl: gave up after 1 seconds (--timeout)"), std::string::npos) << run.err;
}

// A keyboard that refuses every report is there but silent: it is not
// reported missing, in text or in JSON, and no status numbers reach the user.
TEST_F(CtlScriptTest, ASilentKeyboardIsNotAMissingOne) {
    // The simulator refuses every report, so the keyboard is present but never answers.
    const CtlRunOptions refusing{.env = {"PYLONET_SIM_FAULTS=refuse"}};
    CtlRun run = m_home.Run({"status"}, refusing);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Keyboard: not answering\n");
    EXPECT_NE(run.err.find("velkarnctl: the keyboard is connected but does not answer\n"), std::string::npos)
        << run.err;
    run = m_home.Run({"status", "--json"}, refusing);
    EXPECT_EQ(run.exitCode, 1);
    // The JSON keeps every field, with null for values that could not be read, so a script can
    // tell an unanswering keyboard (keyboard_state) from an absent one.
    EXPECT_EQ(run.out, "{\"keyboard\":false,\"keyboard_state\":\"not answering\",\"active_profile\":null,"
                       "\"macro_capacity\":null,\"macro_used\":null,\"pending\":null,\"modes\":null,"
                       "\"handled_by\":\"velkarnctl\"}\n");
    // Commands that need an answer fail with empty standard output, and their error text must not
    // contain the word "status", so no raw status number from the refused reports shows through.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"profile", "2"}, {"lighting", "--json"}}) {
        run = m_home.Run(args, refusing);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err.find("status"), std::string::npos) << run.err;
    }
}

// The names the drawn keyboard prints, macros by id and by name in any
// script's case, direction in capitals.
TEST_F(CtlScriptTest, NamesPeopleType) {
    // Two named macros are encoded into the simulated macro area; the span is cut to the encoded
    // size with names, so only that prefix is written.
    SimMemory m = pylonet_sim::FactoryMemory();
    std::vector<MacroRecord> macros(2);
    macros[0].SetName(u"Élan");
    macros[1].SetName(u"Жар");
    const MacroImageSizes sizes = MacroSizes(macros);
    ASSERT_TRUE(EncodeMacros(macros, std::span<uint8_t>(m.macro).first(sizes.withNames), true));
    m_home.SetKeyboard(m);

    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"assign", "PgUp", "key:B"}, "Page Up -> Key (B)"},
        {{"assign", "del", "key:B"}, "Delete -> Key (B)"},
        {{"assign", "Caps", "key:B"}, "Caps Lock -> Key (B)"},
        {{"assign", "PrtSc", "key:B"}, "Print Screen -> Key (B)"},
        {{"assign", "ScrLk", "key:B"}, "Scroll Lock -> Key (B)"},
        {{"assign", "G1", "macro:élan"}, "G1 -> Macro (Élan)"},
        {{"assign", "G2", "macro:жАР"}, "G2 -> Macro (Жар)"},
        {{"assign", "G3", "macro:2"}, "G3 -> Macro (Жар)"},
    };
    for (const auto& c : cases) {
        const CtlRun run = m_home.Run(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[1] << " " << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first);
    }
    CtlRun run = m_home.Run({"macros", "--json"});
    // After the cases, both G2 and G3 point at macro 2 in profile 1, and the macros listing names
    // both keys.
    EXPECT_NE(run.out.find("\"keys\":[{\"profile\":1,\"key\":\"G2\"},{\"profile\":1,\"key\":\"G3\"}]"),
              std::string::npos)
        << run.out;
    run = m_home.Run({"keys", "--json"});
    EXPECT_NE(run.out.find("\"key\":\"G2\",\"assigned\":true,\"text\":\"G2 -> Macro (Жар)\","
                           "\"action\":{\"type\":\"macro\",\"id\":2,\"name\":\"Жар\"}"),
              std::string::npos)
        << run.out;
    // The B key action is reported by name, separately from macro actions.
    EXPECT_NE(run.out.find("\"action\":{\"type\":\"key\",\"name\":\"B\"}"), std::string::npos);

    // Command words and values in capitals are accepted; the JSON reports the direction in lower
    // case.
    run = m_home.Run({"lighting", "DIRECTION", "LEFT", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"direction\":\"left\""), std::string::npos) << run.out;
}

// discard drops what waits and sends nothing.
TEST_F(CtlScriptTest, DiscardDropsTheChangesThatWait) {
    // The keyboard memory is taken before any change so the last check can prove discard sent
    // nothing.
    const SimMemory before = m_home.Keyboard();
    ASSERT_EQ(m_home.Run({"assign", "A", "key:B"}).exitCode, 0);
    // The second change is in profile 2, so discard must clear pending changes in every profile,
    // not just the active one.
    ASSERT_EQ(m_home.Run({"assign", "Z", "disabled", "--profile", "2"}).exitCode, 0);
    CtlRun run = m_home.Run({"discard"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Discarded the changes that waited for apply\n");
    EXPECT_NE(m_home.Run({"status"}).out.find("Changes waiting for apply: no"), std::string::npos);
    EXPECT_NE(m_home.Run({"keys"}).out.find("\nA\n"), std::string::npos);
    EXPECT_NE(m_home.Run({"keys", "--profile", "2"}).out.find("\nZ\n"), std::string::npos);
    // After discard there is nothing left to apply, and a second discard reports that it had
    // nothing to drop.
    EXPECT_EQ(m_home.Run({"apply"}).out, "Nothing to apply\n");
    EXPECT_EQ(m_home.Run({"discard", "--json"}).out, "{\"discarded\":false,\"pending\":false}\n");
    // The simulated keyboard memory is exactly what it was before the assigns.
    EXPECT_EQ(m_home.Keyboard(), before);
}

// The bash completion, in a shell without the bash-completion package's
// helpers and in one with stand-ins for them: it offers commands, key,
// macro and mode names from the keyboard, and files.
TEST_F(CtlScriptTest, CompletionOffersNamesAndFiles) {
    // One macro whose name contains spaces tests escaping in the offers, and backup.fwc in the
    // root folder is the file that file completion must find.
    SimMemory m = pylonet_sim::FactoryMemory();
    std::vector<MacroRecord> macros(1);
    macros[0].SetName(u"Build and run");
    const MacroImageSizes sizes = MacroSizes(macros);
    ASSERT_TRUE(EncodeMacros(macros, std::span<uint8_t>(m.macro).first(sizes.withNames), true));
    m_home.SetKeyboard(m);
    m_home.Root().Write("backup.fwc", "x");

    const std::string ctl = std::string(VELKARN_BIN_DIR) + "/velkarnctl";
    const std::string source = std::string(VELKARN_SOURCE_DIR) + "/data/velkarnctl.bash-completion";
    // Completes the line's last word; prints one offer a line.
    const auto complete = [&](const std::string& line, bool helpers) {
        std::string script;
        // These stand in for the bash-completion package's _init_completion and _filedir, using
        // only plain COMP_WORDS and compgen -f.
        if (helpers)
            script += "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; "
                      "cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; }\n"
                      "_filedir() { local IFS=$'\\n'; COMPREPLY=($(compgen -f -- \"$cur\")); }\n";
        script += "source '" + source +
                  "'\n"
                  "read -ra COMP_WORDS <<< \"" +
                  line +
                  "\"\n"
                  "COMP_WORDS[0]='" +
                  ctl +
                  "'\n"
                  "[[ \"" +
                  line +
                  "\" == *' ' ]] && COMP_WORDS+=('')\n"
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                  "_velkarnctl\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        // bash runs with --norc so no user startup file can define helpers; it runs in the root
        // folder so that compgen -f sees backup.fwc.
        const CtlRun run = m_home.Run({"--norc", "-c", script},
                                      CtlRunOptions{.folder = m_home.Root().Path(), .program = "/bin/bash"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    // Every offer must be the same whether or not the helpers exist.
    for (const bool helpers : {false, true}) {
        EXPECT_EQ(complete("velkarnctl dis", helpers), "discard\n");
        EXPECT_EQ(complete("velkarnctl --timeout 5 -q exp", helpers), "export\n");
        // Spaces in offered names come escaped with a backslash, ready to be inserted into the
        // command line.
        EXPECT_EQ(complete("velkarnctl assign Prin", helpers), "Print\\ Screen\n");
        EXPECT_EQ(complete("velkarnctl assign G1 macro:Bu", helpers), "macro:Build\\ and\\ run\n");
        EXPECT_EQ(complete("velkarnctl lighting mode Sta", helpers), "Static\n");
        EXPECT_EQ(complete("velkarnctl export back", helpers), "backup.fwc\n");
        // Options before the subcommand are skipped, and the empty last word gets every direction
        // value.
        EXPECT_EQ(complete("velkarnctl lighting --profile 2 direction ", helpers), "left\nright\n");
    }
}

} // namespace
} // namespace velkarn::test
