/*
 * Tests the start-up decisions through a FakeEnvironment that logs every call it gets as a string.
 * The logs fix the order of calls. A normal start asks whether the lock exists, then creates the
 * lock or looks for the running copy. With /Kill it looks for the copy first. RunStartupChecks
 * also sets the show flag from /Start, and reports kRefused on stderr when a lock exists but no
 * copy is found. ExitSequence is checked for running its steps once and in order.
 */
#include "app/exit_sequence.h"
#include "app/startup.h"

#include <gtest/gtest.h>

namespace velkarn {
namespace {

// An option counts only as a whole word with a leading '/', in any case. "-kill", a bare "Kill",
// "/Kill2", "/Starts" and "" are all ignored.
TEST(CommandLine, RecognisesKillAndStartInAnyCase) {
    const struct {
        std::vector<std::string> args;
        bool kill;
        bool start;
    } cases[] = {
        {{}, false, false},
        {{"/Kill"}, true, false},
        {{"/kIlL"}, true, false},
        {{"/START"}, false, true},
        {{"/start", "/KILL"}, true, true},
        {{"-kill", "Kill", "/Kill2", "/Starts", ""}, false, false},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.kill, c.kill) << testing::PrintToString(c.args);
        EXPECT_EQ(line.start, c.start) << testing::PrintToString(c.args);
    }
    const char* argv[] = {"/Kill", "/Start"}; // argv[0] is the program, never an option
    // With argc 1 only argv[0] is seen, so "/Kill" is taken as the program name and kill stays
    // false.
    EXPECT_FALSE(ParseCommandLine(1, argv).kill);
    EXPECT_TRUE(ParseCommandLine(2, argv).start);
}

// Records what the start-up asked of the system.
class FakeEnvironment : public StartupEnvironment {
public:
    bool lockExists = false;
    bool createSucceeds = true;
    // Makes a failed create leave a lock behind, as if another process created it first.
    bool lockAppearsOnCreateFailure = false;
    int runningPid = 0;
    // Clears the lock during the lookup, so the next existence check sees none.
    bool lockGoesOnFind = false; // the holder (a velkarnctl call) ends while we look

    std::vector<std::string> calls;

    bool InstanceLockExists() override {
        calls.push_back("exists");
        return lockExists;
    }
    bool CreateInstanceLock() override {
        calls.push_back("create");
        if (!createSucceeds && lockAppearsOnCreateFailure)
            lockExists = true;
        return createSucceeds;
    }
    // A return of 0 means no running copy was found.
    int FindRunningInstance() override {
        calls.push_back("find");
        if (lockGoesOnFind)
            lockExists = false;
        return runningPid;
    }
    void TellRunningInstance(int pid, uint32_t message, uint32_t wParam, uint32_t lParam) override {
        calls.push_back("tell " + std::to_string(pid) + " " + std::to_string(message) + " " +
                        std::to_string(wParam) + " " + std::to_string(lParam));
    }
    void StartCompanion() override { calls.push_back("companion"); }
};

// Expected log entry for the open message: pid 42, kMsgOpen, kTagOpen, lParam 0.
const std::string kTellOpen = "tell 42 " + std::to_string(kMsgOpen) + " " + std::to_string(kTagOpen) + " 0";
const std::string kTellKill = "tell 42 " + std::to_string(kMsgKill) + " " + std::to_string(kTagKill) + " 0";

// In "lock without a copy", find returns 0, and a second existence check still sees the lock, so
// the result is kRefused. "kill with none" finds no copy, then goes down the normal path: exists,
// create, companion.
TEST(StartupChecks, DecideBetweenRunningAndHandingOver) {
    const struct {
        const char* name;
        CommandLine line;
        bool lockExists;
        int runningPid;
        StartupOutcome outcome;
        std::vector<std::string> calls;
    } cases[] = {
        {"first start", {}, false, 0, StartupOutcome::kRun, {"exists", "create", "companion"}},
        {"second start hands over", {}, true, 42, StartupOutcome::kExit, {"exists", "find", kTellOpen}},
        {"lock without a copy that answers refuses a second copy",
         {},
         true,
         0,
         StartupOutcome::kRefused,
         {"exists", "find", "exists"}},
        {"kill with a copy", {true, false}, true, 42, StartupOutcome::kExit, {"find", kTellKill}},
        {"kill with none starts normally",
         {true, false},
         false,
         0,
         StartupOutcome::kRun,
         {"find", "exists", "create", "companion"}},
        {"stale lock file counts as absent",
         {},
         false,
         0,
         StartupOutcome::kRun,
         {"exists", "create", "companion"}},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        env.lockExists = c.lockExists;
        env.runningPid = c.runningPid;
        // A fresh flag and environment for each case, so no call log or flag carries over.
        std::atomic<int32_t> showFlag{0};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunStartupChecks(c.line, env, showFlag), c.outcome) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(env.calls, c.calls) << c.name;
        // The refusal message must appear exactly when the outcome is kRefused, and nowhere else.
        EXPECT_EQ(err.find("velkarn: another copy of the program is running but does not answer") !=
                      std::string::npos,
                  c.outcome == StartupOutcome::kRefused)
            << c.name << ": " << err;
    }
}

// The same env is reused. The flag is set to 0 without /Start and to 1 with it, whatever it held
// before.
TEST(StartupChecks, StartFlagFollowsTheCommandLine) {
    FakeEnvironment env;
    std::atomic<int32_t> showFlag{1};
    RunStartupChecks({}, env, showFlag);
    EXPECT_EQ(showFlag.load(), 0);
    RunStartupChecks({false, true}, env, showFlag);
    EXPECT_EQ(showFlag.load(), 1);
}

// Create fails and the lock appears. The existence check then finds the lock, so the code looks
// for the copy, tells pid 42 to open, and exits.
TEST(StartupChecks, LosingTheRaceForTheLockHandsOver) {
    FakeEnvironment env;
    env.createSucceeds = false;
    env.lockAppearsOnCreateFailure = true;
    env.runningPid = 42;
    std::atomic<int32_t> showFlag{0};
    EXPECT_EQ(RunStartupChecks({}, env, showFlag), StartupOutcome::kExit);
    EXPECT_EQ(env.calls, (std::vector<std::string>{"exists", "create", "exists", "find", kTellOpen}));
}

// The nested Run inside "kill again" and the second Run at 263 both do nothing. The trace holds
// each step once, and Completed() lists the step names in order.
TEST(ExitSequence, RunsEachStepOnceInOrder) {
    ExitSequence exit;
    std::vector<std::string> trace;
    exit.Add("hide", [&] { trace.push_back("hide"); });
    exit.Add("kill again", [&] {
        trace.push_back("kill again");
        exit.Run(); // a "KILL" handled while exiting must not restart the teardown
    });
    exit.Add("free store", [&] { trace.push_back("free store"); });
    exit.Run();
    exit.Run();
    EXPECT_EQ(trace, (std::vector<std::string>{"hide", "kill again", "free store"}));
    EXPECT_EQ(exit.Completed(), trace);
    EXPECT_TRUE(exit.HasRun());
}

// velkarnctl holds the lock while it drives the keyboard on its own; a
// program started meanwhile takes the lock over once the call has ended,
// rather than running as a second talker without it.
TEST(StartupChecks, TakesTheLockOverWhenItsHolderEndsWhileLookingForACopy) {
    // Trace: exists (true), find (0, and the lock is dropped), exists (false). The normal start
    // then runs again: exists, create, companion.
    FakeEnvironment env;
    env.lockExists = true;
    env.lockGoesOnFind = true;
    std::atomic<int32_t> showFlag{0};
    EXPECT_EQ(RunStartupChecks({}, env, showFlag), StartupOutcome::kRun);
    EXPECT_EQ(env.calls,
              (std::vector<std::string>{"exists", "find", "exists", "exists", "create", "companion"}));
}

} // namespace
} // namespace velkarn
