// velkarnctl end to end without a running program: the binary binds the
// simulated keyboard itself, and what it reports and changes is checked
// against the keyboard's memory (its state file).
#include "ctl_process.h"
#include "model/macro.h"
#include "platform/utf.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace velkarn::test {
namespace {

using pylonet_sim::SimMemory;

// Position of the key whose default action sends keyboard usage `usage`.
int PositionOfUsage(const SimMemory& m, uint8_t usage) {
    for (size_t p = 0; p + 2 < m.defaultMatrix.size(); p += 3) {
        if (m.defaultMatrix[p] == 0x02 && m.defaultMatrix[p + 1] == 0x02 && m.defaultMatrix[p + 2] == usage)
            return static_cast<int>(p / 3);
    }
    return -1;
}

// Each profile has a 512-byte bank, bank 0 for profile 1. For example, position 5 in bank 1 starts
// at 512 + 15 = 527.
std::array<uint8_t, 3> ActionAt(const SimMemory& m, int bank, int position) {
    const size_t at = static_cast<size_t>(bank) * 512 + static_cast<size_t>(position) * 3;
    return {m.keyMaps[at], m.keyMaps[at + 1], m.keyMaps[at + 2]};
}

// Keyboard usage codes for A, B and Z, as used in the triples above.
constexpr uint8_t kUsageA = 0x04, kUsageB = 0x05, kUsageZ = 0x1D;

class CtlDirectTest : public ::testing::Test {
protected:
    CtlHome m_home;
};

// `doctor` is what a user runs first: all well against the simulated
// keyboard; against the real library on a machine without the keyboard it
// says so, gives the rule's state and what to do, and fails.
TEST_F(CtlDirectTest, DoctorSaysWhatStandsBetweenTheUserAndTheKeyboard) {
    // The default run uses the simulated keyboard, plugged in, so every check passes and the exit
    // code is 0.
    CtlRun run = m_home.Run({"doctor"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("(the simulated keyboard)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ok       keyboard: answers a status read (active profile 1)\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(run.out.ends_with("All is well.\n")) << run.out;

    // With the keyboard unplugged, doctor exits 1 and gives advice for the problem.
    m_home.SetPlugged(false);
    run = m_home.Run({"doctor"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("PROBLEM  keyboard: none connected"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("what to do: plug the simulated keyboard in"), std::string::npos) << run.out;

#ifdef VELKARN_HID_LIBRARY
    // The real-library check runs only where no hidraw nodes exist, so "none of a keyboard" is the
    // answer this machine must give.
    if (!std::filesystem::exists("/sys/class/hidraw") || std::filesystem::is_empty("/sys/class/hidraw")) {
        run = m_home.Run({"doctor"}, VELKARN_HID_LIBRARY);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("PROBLEM  hidraw nodes: none of a keyboard"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("udev rule: "), std::string::npos) << run.out;
        for (const char* line : {"PROBLEM  hidraw", "PROBLEM  keyboard"})
            EXPECT_NE(run.out.find(std::string(line)), std::string::npos) << run.out;
        // Every failing line says what to do.
        size_t problems = 0, advice = 0;
        // Counts "PROBLEM" lines and "what to do: " lines; equal counts show every problem carries
        // advice.
        for (size_t at = run.out.find("PROBLEM"); at != std::string::npos;
             at = run.out.find("PROBLEM", at + 1))
            ++problems;
        for (size_t at = run.out.find("what to do: "); at != std::string::npos;
             at = run.out.find("what to do: ", at + 1))
            ++advice;
        EXPECT_EQ(problems, advice) << run.out;
        // The closing summary must state the same number of problems.
        EXPECT_NE(run.out.find(std::to_string(problems) + " problems found."), std::string::npos) << run.out;
    }
#endif
}

TEST_F(CtlDirectTest, StatusReportsTheKeyboardAsJson) {
    SimMemory m = pylonet_sim::FactoryMemory();
    // Byte 10 of the status holds the active profile counted from 0, so 1 is reported as profile
    // 2; the test at 687 writes 2 for profile 3.
    m.status[10] = 1;
    m_home.SetKeyboard(m);
    const CtlRun run = m_home.Run({"status", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"keyboard\":true,\"keyboard_state\":\"connected\""), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"active_profile\":2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"macro_capacity\":" + std::to_string(m.MacroCapacity())), std::string::npos);
    EXPECT_NE(run.out.find("{\"code\":1,\"name\":\"Wave\"}"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"handled_by\":\"velkarnctl\""), std::string::npos);
    EXPECT_EQ(run.out.back(), '\n');
}

TEST_F(CtlDirectTest, ProfileShowsAndSwitchesTheKeyboard) {
    EXPECT_EQ(m_home.Run({"profile"}).out, "Active profile: 1\n");
    const CtlRun run = m_home.Run({"profile", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(m_home.Keyboard().status[10], 2);
    EXPECT_EQ(m_home.Run({"profile", "--json"}).out, "{\"active_profile\":3}\n");
}

// Assign waits for apply, as in the window; apply sends it, and a second
// apply has nothing to send.
TEST_F(CtlDirectTest, AssignThenApplyChangesTheKeyboard) {
    // A snapshot of the keyboard, so a change sent before apply would show at position a.
    const SimMemory before = m_home.Keyboard();
    const int a = PositionOfUsage(before, kUsageA);
    ASSERT_GE(a, 0);

    CtlRun run = m_home.Run({"assign", "a", "key:B"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "A -> Key (B)");
    EXPECT_EQ(ActionAt(m_home.Keyboard(), 0, a), ActionAt(before, 0, a)) << "sent before apply";
    // assign only stages the change; status must report it as waiting.
    EXPECT_NE(m_home.Run({"status"}).out.find("Changes waiting for apply: yes"), std::string::npos);

    run = m_home.Run({"apply"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ActionAt(m_home.Keyboard(), 0, a), (std::array<uint8_t, 3>{0x02, 0x02, kUsageB}));
    // After a successful apply nothing is staged, so a second apply sends nothing.
    EXPECT_EQ(m_home.Run({"apply"}).out, "Nothing to apply\n");

    run = m_home.Run({"keys"});
    EXPECT_NE(run.out.find("\nA -> Key (B)\n"), std::string::npos) << run.out;
    // A key with no assignment is listed by its name alone.
    EXPECT_NE(run.out.find("\nZ\n"), std::string::npos);
}

TEST_F(CtlDirectTest, AssignToAnotherProfileArrivesWithApply) {
    const int z = PositionOfUsage(m_home.Keyboard(), kUsageZ);
    // "--profile 2" writes bank 1. G1 has no profile option, so it goes to profile 1.
    ASSERT_EQ(m_home.Run({"assign", "Z", "media:mute", "--profile", "2"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"assign", "G1", "function:3"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    const SimMemory after = m_home.Keyboard();
    // Mute is stored as the triple 0x03,0xE2,0x00.
    EXPECT_EQ(ActionAt(after, 1, z), (std::array<uint8_t, 3>{0x03, 0xE2, 0x00})); // consumer usage Mute
    // Banks 0 and 2 still agree at z, so the profile-2 change reached only bank 1.
    EXPECT_EQ(ActionAt(after, 0, z), ActionAt(after, 2, z));
    const CtlRun keys = m_home.Run({"keys", "--profile", "2", "--json"});
    EXPECT_NE(keys.out.find("{\"key\":\"Z\",\"assigned\":true,\"text\":\"Z -> Media "
                            "(Mute)\",\"action\":{\"type\":\"media\",\"name\":\"Mute\"}}"),
              std::string::npos)
        << keys.out;
    EXPECT_NE(m_home.Run({"keys"}).out.find("G1 -> Function (Copy)\n"), std::string::npos);
    // The lowercase key name and the "--profile=2" form are both accepted. "default" returns bank
    // 1 to the value bank 0 holds at z.
    ASSERT_EQ(m_home.Run({"assign", "z", "default", "--profile=2"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    EXPECT_EQ(ActionAt(m_home.Keyboard(), 1, z), ActionAt(after, 0, z));
}

// Calls made at once without the program queue for the keyboard instead of
// editing the store file under each other: every one that said yes is on the
// keyboard after apply.
TEST_F(CtlDirectTest, ParallelAssignsWithoutTheProgramAreAllKept) {
    // Ten processes each disable a different key at the same time. Each must exit 0, and each
    // key's position must change after one apply. A write lost to another process would leave one
    // position as it was.
    const SimMemory before = m_home.Keyboard();
    const uint8_t usages[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D}; // A..J
    std::vector<std::thread> calls;
    std::vector<CtlRun> runs(std::size(usages));
    for (size_t i = 0; i < std::size(usages); ++i) {
        calls.emplace_back([&, i] {
            // 'A' + i names the key whose usage is usages[i], since both lists run A to J in
            // order.
            runs[i] = m_home.Run({"assign", std::string(1, static_cast<char>('A' + i)), "disabled"});
        });
    }
    for (std::thread& t : calls)
        t.join();
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].exitCode, 0) << char('A' + i) << ": " << runs[i].err;
    const CtlRun apply = m_home.Run({"apply"});
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    const SimMemory after = m_home.Keyboard();
    for (size_t i = 0; i < std::size(usages); ++i) {
        const int position = PositionOfUsage(before, usages[i]);
        ASSERT_GE(position, 0);
        EXPECT_NE(ActionAt(after, 0, position), ActionAt(before, 0, position))
            << char('A' + i) << " not sent";
    }
}

TEST_F(CtlDirectTest, LightingWritesTheFieldsOfTheProfile) {
    CtlRun run = m_home.Run({"lighting", "--profile", "2", "mode", "breathing", "colour", "12ab9F", "speed",
                             "4", "brightness", "1", "direction", "left"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SimMemory m = m_home.Keyboard();
    // Profile 2's lighting fields start at byte 42, and profile 1's at byte 0.
    const size_t p = 42;
    // Byte 0 holds the mode, 5 for breathing. Byte 2 holds the speed reversed, so speed 4 is
    // stored as 0. Byte 4 is the multicolour flag. Bytes 5 to 7 hold the colour.
    EXPECT_EQ(m.lighting[p + 0], 5);
    EXPECT_EQ(m.lighting[p + 1], 1);
    EXPECT_EQ(m.lighting[p + 2], 0) << "the slider's rightmost position stores speed 0";
    EXPECT_EQ(m.lighting[p + 3], 255);
    EXPECT_EQ(m.lighting[p + 4], 0) << "a chosen colour turns multicolour off";
    EXPECT_EQ((std::array<uint8_t, 3>{m.lighting[p + 5], m.lighting[p + 6], m.lighting[p + 7]}),
              (std::array<uint8_t, 3>{0x12, 0xAB, 0x9F}));
    EXPECT_EQ(m.lighting[0], pylonet_sim::FactoryMemory().lighting[0]) << "profile 1 untouched";
    run = m_home.Run({"lighting", "--profile", "2", "--json"});
    // The colour is accepted in mixed case and reported in upper case. The report rate is reported
    // as byte 15, capped at 3.
    EXPECT_EQ(run.out, "{\"profile\":2,\"mode\":5,\"mode_name\":\"Breathing\",\"brightness\":1,\"speed\":4,"
                       "\"colour\":\"12AB9F\",\"multicolour\":false,\"direction\":\"left\",\"report_rate\":" +
                           std::to_string(std::min<int>(m.lighting[p + 15], 3)) + "}\n");
}

// The export captures A -> B. A is then reset to its default and sent, so only the import can
// bring B back.
TEST_F(CtlDirectTest, ExportAndImportProfileFiles) {
    ASSERT_EQ(m_home.Run({"assign", "A", "key:B"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    const std::string file = m_home.Root().File("backup.fwc");
    ASSERT_EQ(m_home.Run({"export", file}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"assign", "A", "default"}).exitCode, 0);
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    const int a = PositionOfUsage(m_home.Keyboard(), kUsageA);
    EXPECT_EQ(ActionAt(m_home.Keyboard(), 0, a)[2], kUsageA);

    const CtlRun run = m_home.Run({"import", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ActionAt(m_home.Keyboard(), 0, a)[2], kUsageB);
}

// Macros come from the keyboard's macro area; a key assigned one plays it
// after apply, and the list names the keys that use it.
TEST_F(CtlDirectTest, MacrosAreListedAndAssignedByName) {
    // Builds a macro area with two macros: "Greet" with a press and a release, and "Other" with no
    // actions. They are encoded with names into the front of the keyboard's macro area.
    SimMemory m = pylonet_sim::FactoryMemory();
    std::vector<MacroRecord> macros(2);
    macros[0].SetName(u"Greet");
    macros[0].AppendAction({10, 0x23, kMacroPress});
    macros[0].AppendAction({10, 0x23, kMacroRelease});
    macros[1].SetName(u"Other");
    const MacroImageSizes sizes = MacroSizes(macros);
    ASSERT_TRUE(EncodeMacros(macros, std::span<uint8_t>(m.macro).first(sizes.withNames), true));
    m_home.SetKeyboard(m);

    // The macro name matches in any case: "greet" finds "Greet".
    CtlRun run = m_home.Run({"assign", "g2", "macro:greet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "G2 -> Macro (Greet)");
    ASSERT_EQ(m_home.Run({"apply"}).exitCode, 0);
    run = m_home.Run({"macros"});
    // The size shown is the named encoding of Greet alone, less 16. "1:G2" is key G2 in profile 1.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "1  Greet  2 actions, " +
                  std::to_string(MacroSizes(std::span(macros).first(1)).withNames - 16) +
                  " bytes, played by 1:G2")
        << run.out;
    run = m_home.Run({"macros", "--json"});
    // Macro ids count from 1 in list order, so "Other" is 2.
    EXPECT_NE(run.out.find("{\"id\":2,\"name\":\"Other\",\"actions\":0,"), std::string::npos) << run.out;
}

struct BadInput {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

// Wrong input never crashes and never changes the keyboard: a clear message
// on stderr, exit code 2 for the command line, 1 for what cannot be done.
TEST_F(CtlDirectTest, BadInputGetsAMessageAndAnExitCode) {
    // One file of 40000 repeated bytes and one empty file; both must be rejected as damaged.
    const std::string corrupt = m_home.Root().Write("corrupt.fwc", std::string(40000, '\x5A'));
    const std::string empty = m_home.Root().Write("empty.fwc", "");
    const BadInput cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"assign", "Nokey", "key:B"}, 2, "there is no key 'Nokey'"},
        {{"assign", "A", "key:Nokey"}, 2, "there is no key 'Nokey' to send"},
        {{"assign", "A", "media:Nothing"}, 2, "there is no media key 'Nothing'"},
        {{"assign", "A", "macro:Nothing"}, 2, "there is no macro 'Nothing'"},
        {{"assign", "A", "function:12"}, 2, "there is no function 12"},
        {{"assign", "A", "bogus"}, 2, "unknown action 'bogus'"},
        {{"assign", "A"}, 2, "assign needs a KEY and an ACTION"},
        {{"assign", "Num 7", "key:Y"}, 1, "Num 7 has no place in the keyboard's key map"},
        {{"profile", "4"}, 2, "there is no profile '4'"},
        {{"keys", "--profile", "0"}, 2, "there is no profile '0'"},
        {{"lighting", "brightness", "5"}, 2, "brightness must be 0 to 4"},
        {{"lighting", "colour", "red"}, 2, "six hexadecimal digits"},
        {{"lighting", "mode", "Nomode"}, 2, "no lighting mode 'Nomode'"},
        {{"status", "--verbose"}, 2, "unknown option '--verbose'"},
        {{"import", m_home.Root().File("missing.fwc")}, 1, "missing.fwc: No such file or directory"},
        {{"import", corrupt}, 1, "corrupt.fwc: not a profile file, or a damaged one"},
        {{"import", empty}, 1, "empty.fwc: not a profile file, or a damaged one"},
        {{"import", m_home.Root().Path()}, 1, ": is a folder"},
        {{"assign", "A", std::string(70000, 'x')}, 2, "request too large"},
        {{"lighting", "direction", "up"}, 2, "the direction must be left or right, not 'up'"},
        {{"--timeout", "0", "status"}, 2, "--timeout needs a number of SECONDS above 0"},
        {{"export", "-", "--json"}, 2, "leaves no room for --json"},
    };
    // A snapshot taken before all cases; after them the keyboard must be unchanged. Each case must
    // also print nothing on stdout.
    const SimMemory before = m_home.Keyboard();
    for (const BadInput& c : cases) {
        const CtlRun run = m_home.Run(c.args);
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << line;
    }
    EXPECT_EQ(m_home.Keyboard(), before);
}

TEST_F(CtlDirectTest, WithoutAKeyboardEveryCommandSaysSo) {
    m_home.SetPlugged(false);
    // status --json still prints a full object, with nulls for every keyboard field, and exits 1.
    CtlRun run = m_home.Run({"status", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "{\"keyboard\":false,\"keyboard_state\":\"not "
                       "connected\",\"active_profile\":null,\"macro_capacity\":null,\"macro_used\":null,"
                       "\"pending\":null,\"modes\":null,\"handled_by\":\"velkarnctl\"}\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"profile", "2"},
                                                 {"keys"},
                                                 {"assign", "A", "key:B"},
                                                 {"apply"},
                                                 {"lighting"}}) {
        run = m_home.Run(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.err, "velkarnctl: no keyboard is connected\n") << args[0];
    }
    // A library path that does not exist makes the run fail with "cannot be used" rather than with
    // "no keyboard".
    run = m_home.Run({"status"}, m_home.Root().File("no-such-library.so"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot be used"), std::string::npos) << run.err;
}

// The rules live in the settings: no keyboard, not even the service
// library, is needed to edit them.
TEST_F(CtlDirectTest, FollowWorksWithoutAKeyboard) {
    m_home.SetPlugged(false);
    const std::string noLibrary = m_home.Root().File("no-such-library.so");
    // The missing library shows that follow never loads it. A program name may contain spaces and
    // '='.
    CtlRun run = m_home.Run({"follow", "set", "My Game = Deluxe", "2"}, noLibrary);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // "--" ends the options, so "-dash" is taken as a program name.
    ASSERT_EQ(m_home.Run({"follow", "set", "--", "-dash", "3"}, noLibrary).exitCode, 0);
    run = m_home.Run({"follow", "list", "--json"}, noLibrary);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Rules are listed in the order they were set. "default":null means no profile is set for
    // other programs.
    EXPECT_EQ(run.out, "{\"enabled\":true,\"rules\":[{\"program\":\"My Game = Deluxe\",\"profile\":2},"
                       "{\"program\":\"-dash\",\"profile\":3}],\"default\":null}\n");
    // Removal matches the program name in any case.
    run = m_home.Run({"follow", "remove", "my game = deluxe"}, noLibrary);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(m_home.Run({"follow", "list"}, noLibrary).out,
              "Following the program in front: on\n-dash: profile 3\n"
              "Other programs: the keyboard stays on its profile\n");
}

TEST_F(CtlDirectTest, HelpForEveryCommand) {
    for (const char* verb : {"status", "profile", "keys", "assign", "lighting", "macros", "export", "import",
                             "apply", "discard", "follow"}) {
        const CtlRun run = m_home.Run({verb, "--help"});
        EXPECT_EQ(run.exitCode, 0) << verb;
        // rfind with position 0 checks for a prefix: the help text must begin with its own usage
        // line.
        EXPECT_EQ(run.out.rfind(std::string("usage: velkarnctl ") + verb, 0), 0u) << run.out;
    }
}

} // namespace
} // namespace velkarn::test
