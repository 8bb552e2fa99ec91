// The simulated keyboard on its own: its factory default matrix, its state
// file, its fault syntax and its report log.
#include "device_fixture.h"
#include "model/default_key_map.h"
#include "support/temp_dir.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>

namespace velkarn::test {
namespace {

namespace fs = std::filesystem;

// One private folder for the binary's run, removed with everything in it
// when the tests end, passed or failed.
fs::path TempFile(const std::string& name) {
    static const TempDir folder;
    auto path = fs::path(folder.Path()) / name;
    fs::remove(path);
    return path;
}

pylonet_sim::Report Frame(uint8_t command, uint8_t length = 0, uint8_t offset = 0, uint8_t value = 0) {
    pylonet_sim::Report r{};
    r[0] = 0x04;
    r[3] = command;
    r[4] = length;
    r[5] = offset;
    r[8] = value;
    const uint16_t sum = pylonet_sim::ReportSum(r.data());
    r[1] = static_cast<uint8_t>(sum);
    r[2] = static_cast<uint8_t>(sum >> 8);
    return r;
}

TEST(SimDefaultMatrixTest, HoldsTheBuiltinMapAndEveryKeyItHasRoomFor) {
    const auto matrix = pylonet_sim::FactoryDefaultMatrix();
    const auto& builtin = BuiltinDefaultKeyMap();
    std::set<std::array<uint8_t, 3>> seen;
    int gKeys = 0;
    for (int k = 0; k < kKeyPositionCount; ++k) {
        const std::array<uint8_t, 3> action{matrix[3 * k], matrix[3 * k + 1], matrix[3 * k + 2]};
        if (builtin[3 * k] != 0) {
            EXPECT_TRUE(std::equal(action.begin(), action.end(), builtin.begin() + 3 * k))
                << "position " << k;
            continue;
        }
        EXPECT_NE(action[0], 0) << "free position " << k << " left empty";
        EXPECT_TRUE(seen.insert(action).second) << "position " << k << " repeats a key";
        gKeys += action[0] == 0x06 && action[1] == 0xA2;
    }
    EXPECT_EQ(gKeys, 9);
    for (uint8_t n = 1; n <= 9; ++n)
        EXPECT_TRUE(seen.count({0x06, 0xA2, n})) << "G" << int{n};
    // The main block is complete: Enter, Backspace, arrows, Right Ctrl/Win.
    for (std::array<uint8_t, 3> key : {std::array<uint8_t, 3>{2, 2, 0x28},
                                       {2, 2, 0x2A},
                                       {2, 2, 0x52},
                                       {2, 2, 0x4F},
                                       {2, 1, 0x10},
                                       {2, 1, 0x80}})
        EXPECT_TRUE(seen.count(key)) << int{key[2]};
    EXPECT_TRUE(std::all_of(matrix.begin() + 324, matrix.end(), [](uint8_t b) { return b == 0; }));
}

TEST(SimStateTest, MemorySurvivesARestart) {
    const auto path = TempFile("restart.state");
    pylonet_sim::SimOptions options = QuietOptions();
    options.statePath = path.string();
    {
        pylonet_sim::SimKeyboard sim(options);
        ASSERT_TRUE(sim.SetKey(1, 20, 0x05, 0x01, 0x03));
        sim.ResetMemory();
        ASSERT_TRUE(sim.SetKey(1, 21, 0x03, 0xE9, 0x00));
    }
    pylonet_sim::SimKeyboard again(options);
    auto expected = pylonet_sim::FactoryMemory();
    expected.keyMaps[512 + 63] = 0x03;
    expected.keyMaps[512 + 64] = 0xE9;
    expected.keyMaps[512 + 65] = 0x00;
    EXPECT_TRUE(again.Memory() == expected);
}

// Reports that write memory without a following EndUpdate: what they wrote
// reaches the state file once the reports stop, and at the latest when the
// keyboard goes.
TEST(SimStateTest, MemoryWrittenWithoutEndUpdateIsKept) {
    const auto path = TempFile("no-end-update.state");
    pylonet_sim::SimOptions options = QuietOptions();
    options.statePath = path.string();
    const InterfaceSelector vendor{0, 0, 0, pylonet_sim::kSimVendorPage, pylonet_sim::kSimVendorUsage, 0};
    auto lightingWrite = [](uint8_t offset, uint8_t value) { return Frame(0x06, 1, offset, value); };
    pylonet_sim::SimMemory loaded;
    std::string why;
    {
        pylonet_sim::SimKeyboard sim(options);
        const auto first = lightingWrite(1, 0x07);
        ASSERT_EQ(sim.WriteOne(&vendor, first.data(), 64), 1);
        // Saved by the keyboard's own thread once the writes have stopped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((pylonet_sim::LoadState(path.string(), loaded, why) != pylonet_sim::LoadResult::kLoaded ||
                loaded.lighting[1] != 0x07) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(loaded.lighting[1], 0x07);
        const auto second = lightingWrite(2, 0x09);
        ASSERT_EQ(sim.WriteOne(&vendor, second.data(), 64), 1);
    }
    pylonet_sim::SimKeyboard again(options);
    EXPECT_EQ(again.Memory().lighting[1], 0x07);
    EXPECT_EQ(again.Memory().lighting[2], 0x09) << "written just before the keyboard went";
}

// A host that ends the moment EndUpdate is answered (a velkarnctl call, a
// killed program) keeps the batch: the reply comes only once it is on disk.
TEST(SimStateTest, EndUpdateIsOnDiskBeforeItIsAnswered) {
    // The child starts the keyboard's threads after fork, which is only sound
    // (and only allowed by the thread sanitizer) when this process has no
    // other threads: true when ctest runs the test on its own, not after the
    // loaded library's keyboard of SharedLibraryTest in a whole-binary run.
    if (std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()) > 1)
        GTEST_SKIP() << "other threads run in this process";
    const TempDir folder;
    const std::string path = folder.File("state/keyboard.state");
    ASSERT_EQ(::mkdir(folder.File("state").c_str(), 0700), 0);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const uint8_t value = static_cast<uint8_t>(0x30 + run);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pylonet_sim::SimOptions options = QuietOptions();
            options.statePath = path;
            pylonet_sim::SimKeyboard sim(options);
            pylonet_sim::SetCurrentKeyboard(&sim);
            static std::atomic<int> replies{0};
            const InterfaceSelector vendor{0, 0, 0, pylonet_sim::kSimVendorPage, pylonet_sim::kSimVendorUsage,
                                           0};
            uint32_t unit = 0;
            sim.AsyncRead(
                &vendor,
                [](const ServiceNotification*) -> int32_t {
                    // The end of the batch answered: the process ends at
                    // once, without any of its clean-up.
                    if (replies.fetch_add(1) == 1)
                        ::_exit(0);
                    return 0;
                },
                0, &unit);
            const auto write = Frame(0x06, 1, 3, value);
            const auto end = Frame(0x02);
            sim.WriteOne(&vendor, write.data(), 64);
            sim.WriteOne(&vendor, end.data(), 64);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pylonet_sim::SimMemory memory;
        std::string why;
        ASSERT_EQ(pylonet_sim::LoadState(path, memory, why), pylonet_sim::LoadResult::kLoaded) << why;
        EXPECT_EQ(memory.lighting[3], value);
    }
    // No temporary file is left over.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("state")), fs::directory_iterator()), 1);
}

// A name prepared beside the state file (a link to another file, or a file
// of an earlier run with our process id) is never written through: the
// temporary file is a new one.
TEST(SimStateTest, TheTemporaryFileIsCreatedExclusively) {
    const TempDir folder;
    const std::string path = folder.File("keyboard.state");
    const std::string victim = folder.Write("victim", "keep me");
    const std::string prepared = path + ".tmp." + std::to_string(::getpid());
    ASSERT_EQ(::symlink(victim.c_str(), prepared.c_str()), 0);
    std::string error;
    ASSERT_TRUE(pylonet_sim::SaveState(path, pylonet_sim::FactoryMemory(), error)) << error;
    EXPECT_EQ(ReadWholeFile(victim), "keep me");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the state file is a link";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without HOME the state goes to the home in the password database, never
// to a folder under /tmp that another user could have made first.
TEST(SimStateTest, NoHomeVariableNeverMeansAFolderUnderTmp) {
    const EnvGuard state("PYLONET_SIM_STATE", std::nullopt);
    const EnvGuard xdg("XDG_STATE_HOME", std::nullopt);
    const EnvGuard home("HOME", std::nullopt);
    const std::string path = pylonet_sim::DefaultStatePath();
    EXPECT_FALSE(path.starts_with("/tmp")) << path;
    if (!path.empty()) {
        EXPECT_TRUE(path.ends_with("/.local/state/velkarn/pylonet-sim.state")) << path;
    }
    const EnvGuard relative("HOME", "relative/home");
    EXPECT_FALSE(pylonet_sim::DefaultStatePath().starts_with("relative")) << pylonet_sim::DefaultStatePath();
}

TEST(SimStateTest, TruncatedOrForeignStateFileGivesFactoryMemoryWithAWarning) {
    const auto good = pylonet_sim::SerialiseState(pylonet_sim::FactoryMemory());
    auto otherVersion = good;
    otherVersion[8] = 9;
    auto longer = good;
    longer.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"empty", {}},
        {"foreign", std::vector<uint8_t>(good.size(), 'x')},
        {"other version", otherVersion},
        {"too long", longer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = TempFile("bad.state");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        pylonet_sim::SimOptions options = QuietOptions();
        options.statePath = path.string();
        ::testing::internal::CaptureStderr();
        pylonet_sim::SimKeyboard sim(options);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("starting from factory memory"), std::string::npos) << err;
        EXPECT_TRUE(sim.Memory() == pylonet_sim::FactoryMemory());
    }
}

TEST(SimFaultsTest, ParsesTheDocumentedSyntax) {
    pylonet_sim::Faults f;
    std::string error;
    ASSERT_TRUE(
        pylonet_sim::ParseFaults(" drop=2, drop=5,status=fe,echo,long,short=8,refuse,init=0 ", f, error))
        << error;
    EXPECT_EQ(f.drop, (std::set<uint64_t>{2, 5}));
    EXPECT_EQ(f.shortReply, 8u);
    EXPECT_EQ(f.status, 0xFE);
    EXPECT_TRUE(f.echo && f.longReply && f.refuse);
    EXPECT_EQ(f.initResult, 0);
    ASSERT_TRUE(pylonet_sim::ParseFaults("", f, error));
    EXPECT_FALSE(f.echo);
    for (const char* bad :
         {"drop=0", "drop=x", "status=100", "status=", "echo=1", "slow", "init=zz", "short=64", "short"})
        EXPECT_FALSE(pylonet_sim::ParseFaults(bad, f, error)) << bad;
}

using SimLogTest = DeviceTest;

TEST_F(SimLogTest, LogsEveryReportAsOneHexLine) {
    const auto path = TempFile("reports.log");
    pylonet_sim::SimOptions options = QuietOptions();
    options.logPath = path.string();
    BindPlugged(options);
    EXPECT_EQ(TestCommand(Link()), kDeviceSuccess);
    m_library->Shutdown();
    pylonet_sim::SetCurrentKeyboard(nullptr);
    m_sim.reset(); // closes the log
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u) << "ten matrix chunks and a status read at arrival, then the test command";
    EXPECT_EQ(lines.back(), "04"
                            "0d00"
                            "0d" +
                                std::string(120, '0'));
    for (const auto& line : lines)
        EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
}

} // namespace
} // namespace velkarn::test

namespace velkarn::test {
namespace {

TEST(SimOptionsTest, StatusRecordValuesComeFromTheEnvironment) {
    ::setenv("PYLONET_SIM_ACTIVE_PROFILE", "2", 1);
    ::setenv("PYLONET_SIM_MACRO_UNITS", "0", 1);
    ::setenv("PYLONET_SIM_MODES", "3, 20", 1);
    ::setenv("PYLONET_SIM_STATE", TempFile("options.state").c_str(), 1);
    pylonet_sim::SimOptions options = pylonet_sim::SimOptions::FromEnvironment();
    ::setenv("PYLONET_SIM_MACRO_UNITS", "256", 1);
    ::setenv("PYLONET_SIM_MODES", "1,0", 1);
    ::testing::internal::CaptureStderr();
    const pylonet_sim::SimOptions refused = pylonet_sim::SimOptions::FromEnvironment();
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const char* name :
         {"PYLONET_SIM_ACTIVE_PROFILE", "PYLONET_SIM_MACRO_UNITS", "PYLONET_SIM_MODES", "PYLONET_SIM_STATE"})
        ::unsetenv(name);

    EXPECT_FALSE(refused.macroUnits.has_value());
    EXPECT_FALSE(refused.modes.has_value());
    EXPECT_NE(err.find("PYLONET_SIM_MACRO_UNITS must be 0..255"), std::string::npos) << err;

    pylonet_sim::SimKeyboard sim(options);
    auto status = sim.Memory().status;
    EXPECT_EQ(status[10], 2);
    EXPECT_EQ(status[11], 0);
    EXPECT_EQ(status[12], 3);
    EXPECT_EQ(status[13], 20);
    EXPECT_TRUE(std::all_of(status.begin() + 14, status.end(), [](uint8_t b) { return b == 0; }));
    sim.ResetMemory();
    EXPECT_EQ(sim.Memory().status, status) << "a reset keeps the configured record";
}

// The shipped library takes its options from the environment and runs for
// as long as the session: it must not keep every report it was sent.
TEST(SimOptionsTest, TheEnvironmentsKeyboardKeepsNoTraffic) {
    ::setenv("PYLONET_SIM_STATE", TempFile("traffic.state").c_str(), 1);
    pylonet_sim::SimOptions options = pylonet_sim::SimOptions::FromEnvironment();
    ::unsetenv("PYLONET_SIM_STATE");
    EXPECT_FALSE(options.recordTraffic);
    options.faults = {};
    options.plugged = true;
    pylonet_sim::SimKeyboard sim(options);
    const InterfaceSelector vendor{0, 0, 0, pylonet_sim::kSimVendorPage, pylonet_sim::kSimVendorUsage, 0};
    const uint8_t report[kPylonetReportSize] = {0x00, 0x01};
    const uint8_t indicator[2] = {0x05, 0x03};
    uint32_t unit = 0;
    EXPECT_EQ(sim.WriteOne(&vendor, report, sizeof report), 1);
    EXPECT_EQ(sim.StatusWrite(&vendor, nullptr, 0, indicator, sizeof indicator, &unit), 1);
    sim.DeleteRequest(unit);
    EXPECT_TRUE(sim.Received().empty());
    EXPECT_TRUE(sim.IndicatorWrites().empty());
    EXPECT_TRUE(sim.DeletedUnits().empty());
}

} // namespace
} // namespace velkarn::test

namespace velkarn::test {
namespace {

// The tests that make folders and files of their own (state files, the
// control socket, death tests whose child ends without clean-up), run again
// in a private temporary folder: afterwards it is empty. One of them fails
// on purpose, which must not leave anything either.
TEST(TestsLeaveNothingTest, DeviceTestsRemoveTheirFolders) {
    const TempDir tmp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
        ::setenv("VELKARN_TEST_FAIL_ON_PURPOSE", "1", 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        const std::string filter =
            "--gtest_filter=SimStateTest.*:SimLogTest.*:SimOptionsTest.*:BindDeathTest.*:"
            "SharedLibraryTest.*:FailOnPurposeTest.*";
        ::execl("/proc/self/exe", "test_device", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the run should have failed on purpose, and only then";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
}

// Fails half-way (only when the run above asks for it) with a state file
// and a keyboard in use.
TEST(FailOnPurposeTest, FailsWithItsFilesInUse) {
    if (!std::getenv("VELKARN_TEST_FAIL_ON_PURPOSE"))
        GTEST_SKIP() << "only run by TestsLeaveNothingTest";
    pylonet_sim::SimOptions options = QuietOptions();
    options.statePath = TempFile("failing.state").string();
    pylonet_sim::SimKeyboard sim(options);
    ASSERT_TRUE(sim.SetKey(0, 1, 2, 2, 4));
    ASSERT_TRUE(false) << "failing on purpose";
}

} // namespace
} // namespace velkarn::test
