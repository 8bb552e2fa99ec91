// Binding the service library: the fatal set-up faults end the process with
// code 0 and one line on stderr; the real simulated-keyboard library loads
// through dlopen and answers.
#include "device_fixture.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velkarn::test {
namespace {

const std::string kSimLibrary = std::string(VELKARN_BIN_DIR) + "/libpylonet-sim.so";

// A private folder for state file and control socket, removed with what is
// in it when the test ends. A death test runs its body again in a child
// that ends without any clean-up: the child is handed the parent's folder
// through the environment, so what it leaves behind goes with the parent's.
class PrivateFolder {
public:
    PrivateFolder() {
        if (const char* inherited = std::getenv(kVariable)) {
            m_path = inherited;
            return;
        }
        m_own.emplace();
        m_path = m_own->Path();
        m_handOver.emplace(kVariable, m_path);
    }
    std::filesystem::path Path() const { return m_path; }

private:
    static constexpr const char* kVariable = "VELKARN_TEST_DEVICE_FOLDER";
    std::optional<TempDir> m_own;
    std::string m_path;
    std::optional<EnvGuard> m_handOver;
};

void UseSimLibrary(const std::filesystem::path& folder) {
    ::setenv("VELKARN_SERVICE_LIBRARY", kSimLibrary.c_str(), 1);
    ::setenv("PYLONET_SIM_STATE", (folder / "sim.state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::unsetenv("PYLONET_SIM_FAULTS");
    ::unsetenv("PYLONET_SIM_PLUGGED");
}

void BindSystem() {
    RecordingSink sink;
    ServiceLibrary library;
    library.Bind(sink);
    std::fprintf(stderr, "Bind returned\n");
    std::exit(1);
}

class BindDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BindDeathTest, MissingLibraryEndsTheProcessWithCodeZero) {
    ::setenv("VELKARN_SERVICE_LIBRARY", "/nonexistent/libpylonet.so", 1);
    EXPECT_EXIT(BindSystem(), ::testing::ExitedWithCode(0),
                "velkarn: cannot load the keyboard service library /nonexistent/libpylonet.so: ");
}

TEST_F(BindDeathTest, InitReturningZeroEndsTheProcessWithCodeZero) {
    const PrivateFolder folder;
    UseSimLibrary(folder.Path());
    ::setenv("PYLONET_SIM_FAULTS", "init=0", 1);
    EXPECT_EXIT(BindSystem(), ::testing::ExitedWithCode(0), "did not start \\(Init returned 0\\)");
}

TEST(BindTest, MissingEntryPointIsNamedAndEndsTheProcess) {
    pylonet_sim::SimKeyboard sim(QuietOptions());
    pylonet_sim::SetCurrentKeyboard(&sim);
    BindHooks hooks = InProcessHooks();
    hooks.lookup = [](void*, const char* name) {
        return std::string(name) == "RequestStatusGet" ? nullptr : pylonet_sim::FindEntryPoint(name);
    };
    int exitCode = -1;
    hooks.exit = [&](int code) { exitCode = code; };
    RecordingSink sink;
    ServiceLibrary library;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(library.Bind(sink, hooks));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(err.find("has no entry point RequestStatusGet\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_TRUE(sim.Received().empty());
    EXPECT_TRUE(sim.DeletedUnits().empty()) << "nothing registered";
    pylonet_sim::SetCurrentKeyboard(nullptr);
}

std::string RunCtl(const std::string& args) {
    std::string command = std::string(VELKARN_BIN_DIR) + "/pylonet-sim-ctl " + args + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

// The one test that loads the shared library as the program does; it also
// drives the running keyboard with the control program.
TEST(SharedLibraryTest, BindsThroughDlopenAndTalksToTheKeyboard) {
    // Like the real one, the library keeps its keyboard until the process
    // ends, so a repeated run in the same process would find it unplugged.
    static bool loaded = false;
    if (std::exchange(loaded, true))
        GTEST_SKIP() << "the shared library was loaded by an earlier repetition";
    // The library saves its keyboard once more when the process ends: the
    // folder is made before it is loaded, so it is removed after that.
    static const PrivateFolder kFolder;
    const std::filesystem::path folder = kFolder.Path();
    UseSimLibrary(folder);
    EXPECT_NE(RunCtl("status").find("no simulated keyboard is running"), std::string::npos);

    RecordingSink sink;
    DeviceState state;
    DefaultKeyMapHolder defaultMap;
    ServiceLibrary library(state, defaultMap);
    ASSERT_TRUE(library.Bind(sink));
    ASSERT_TRUE(sink.WaitFor("OPEN"));
    EXPECT_EQ(state.macroCapacity.load(), pylonet_sim::kFactoryMacroUnits * 128);
    EXPECT_EQ(defaultMap.Get(), pylonet_sim::FactoryDefaultMatrix());

    std::array<uint8_t, kKeyMapImageSize> map{};
    map[0] = 0x02;
    map[1] = 0x02;
    map[2] = 0x04;
    EXPECT_EQ(WriteKeyMap(map, 2, library.Link()), kDeviceSuccess);
    EXPECT_EQ(EndUpdate(library.Link()), kDeviceSuccess);

    const std::string status = RunCtl("status");
    EXPECT_NE(status.find("plugged: yes"), std::string::npos) << status;
    EXPECT_NE(status.find("active profile: 0"), std::string::npos) << status;
    EXPECT_NE(status.find("macro capacity: 8192 bytes"), std::string::npos) << status;
    EXPECT_EQ(RunCtl("set-key 2 1 0x02 0x02 0x05"), "");
    EXPECT_NE(RunCtl("set-key 3 1 0 0 0").find("bank must be 0..2"), std::string::npos);
    EXPECT_NE(RunCtl("fly").find("unknown command"), std::string::npos);
    // A shorter mode list, and the program told to read the lighting again.
    sink.Clear();
    EXPECT_EQ(RunCtl("set-modes 1,2,20"), "");
    EXPECT_NE(RunCtl("status").find("mode list: 010214" + std::string(58, '0')), std::string::npos);
    EXPECT_TRUE(sink.WaitFor("timer 1051"));
    EXPECT_NE(RunCtl("set-modes 1,0").find("usage: set-modes"), std::string::npos);
    std::array<uint8_t, kKeyMapImageSize> back{};
    ASSERT_EQ(ReadKeyMap(back, 2, library.Link()), kDeviceSuccess);
    EXPECT_EQ((std::array<uint8_t, 6>{back[0], back[1], back[2], back[3], back[4], back[5]}),
              (std::array<uint8_t, 6>{0x02, 0x02, 0x04, 0x02, 0x02, 0x05}));

    // Any consumer code, and a slow or failing keyboard on demand.
    sink.Clear();
    EXPECT_EQ(RunCtl("consumer 0x0401"), "");
    EXPECT_TRUE(sink.WaitFor("timer 1051"));
    EXPECT_NE(RunCtl("consumer 0x10000").find("usage: consumer"), std::string::npos);
    std::array<uint8_t, kStatusRecordSize> record{};
    EXPECT_EQ(RunCtl("faults drop=1, status=fe"), "");
    EXPECT_EQ(ReadStatus(record, library.Link()), kDeviceStatusFE) << "the first try unanswered, then 0xFE";
    EXPECT_NE(RunCtl("faults slow").find("unknown fault"), std::string::npos);
    EXPECT_EQ(RunCtl("faults none"), "");
    EXPECT_EQ(RunCtl("latency 30000"), "");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadStatus(record, library.Link()), kDeviceSuccess);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
    EXPECT_EQ(RunCtl("latency 0"), "");
    EXPECT_NE(RunCtl("latency -1").find("usage: latency"), std::string::npos);

    sink.Clear();
    EXPECT_EQ(RunCtl("icon-alt"), "");
    EXPECT_TRUE(sink.WaitFor("icon alt 142"));
    EXPECT_EQ(RunCtl("unplug"), "");
    EXPECT_TRUE(sink.WaitFor("icon 128"));
    EXPECT_NE(RunCtl("bank-toggle").find("unplugged"), std::string::npos);
    library.Shutdown();

    // What EndUpdate persisted is in the state file.
    pylonet_sim::SimMemory memory;
    std::string why;
    EXPECT_EQ(pylonet_sim::LoadState((folder / "sim.state").string(), memory, why),
              pylonet_sim::LoadResult::kLoaded);
    EXPECT_EQ(memory.keyMaps[1024 + 2], 0x04);
}

} // namespace
} // namespace velkarn::test
