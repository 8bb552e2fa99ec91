// `velkarnctl follow`: the rules that tie programs to profiles, edited in the
// settings without a keyboard or a session.
#include "ctl/ctl_runner.h"
#include "session/follow_rules.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

// velkarnctl on its own with no keyboard: `follow` must never ask for the
// session.
class NoKeyboardHost final : public CtlHost {
public:
    Session& TheSession() override {
        std::fprintf(stderr, "follow asked for the session\n");
        std::abort();
    }
    std::string ChangesRefused() override { return {}; }
    std::string HandledBy() const override { return "velkarnctl"; }
    ProfileFollower* Follower() override { return nullptr; }
};

class CtlFollowTest : public ::testing::Test {
protected:
    CtlResult Run(const std::vector<std::string>& args) { return RunCtlArguments(args, m_host); }
    // Runs a command that must work and returns its output.
    std::string Out(const std::vector<std::string>& args) {
        const CtlResult result = Run(args);
        EXPECT_EQ(result.exitCode, kCtlExitOk) << args[1] << ": " << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }

    test::XdgSandbox m_sandbox;
    NoKeyboardHost m_host;
};

TEST_F(CtlFollowTest, CommandsEditTheRulesAndListShowsThem) {
    EXPECT_EQ(Out({"follow"}),
              "Following the program in front: on\nOther programs: the keyboard stays on its "
              "profile\n");
    EXPECT_EQ(Out({"follow", "set", "game.exe", "2"}), "game.exe: profile 2\n");
    EXPECT_EQ(Out({"follow", "set", "My \"Game\"", "3"}), "My \"Game\": profile 3\n");
    EXPECT_EQ(Out({"follow", "set", "GAME.EXE", "1"}), "GAME.EXE: profile 1\n");
    EXPECT_EQ(Out({"follow", "default", "1"}), "Other programs: profile 1\n");
    EXPECT_EQ(Out({"follow", "off"}), "Following the program in front: off\n");
    EXPECT_EQ(Out({"follow", "list"}), "Following the program in front: off\nGAME.EXE: profile 1\n"
                                       "My \"Game\": profile 3\nOther programs: profile 1\n");
    EXPECT_EQ(Out({"follow", "list", "--json"}),
              "{\"enabled\":false,\"rules\":[{\"program\":\"GAME.EXE\",\"profile\":1},"
              "{\"program\":\"My \\\"Game\\\"\",\"profile\":3}],\"default\":1}\n");

    EXPECT_EQ(Out({"follow", "remove", "game.exe"}), "game.exe: no rule any more\n");
    EXPECT_EQ(Out({"follow", "on"}), "Following the program in front: on\n");
    EXPECT_EQ(
        Out({"follow", "default", "none", "--json"}),
        "{\"enabled\":true,\"rules\":[{\"program\":\"My \\\"Game\\\"\",\"profile\":3}],\"default\":null}\n");
    EXPECT_EQ(ReadFollowRules(), (FollowRules{{{"My \"Game\"", 2}}, std::nullopt, true}));
}

TEST_F(CtlFollowTest, WhatCannotBeDoneFailsAndChangesNothing) {
    ASSERT_EQ(Run({"follow", "set", "game.exe", "2"}).exitCode, kCtlExitOk);
    const FollowRules before = ReadFollowRules();
    CtlResult result = Run({"follow", "remove", "editor"});
    EXPECT_EQ(result.exitCode, kCtlExitFailure);
    EXPECT_EQ(result.err, "velkarnctl: there is no rule for 'editor' (see 'velkarnctl follow list')\n");
    EXPECT_EQ(result.out, "");

    result = Run({"follow", "set", "game.exe", "4"});
    EXPECT_EQ(result.exitCode, kCtlExitUsage);
    EXPECT_EQ(ReadFollowRules(), before);

    // A settings file that cannot be replaced.
    std::filesystem::remove(FollowRulesFile());
    std::filesystem::create_directory(FollowRulesFile());
    result = Run({"follow", "set", "editor", "1"});
    EXPECT_EQ(result.exitCode, kCtlExitFailure);
    EXPECT_NE(result.err.find("the rules could not be saved in " + FollowRulesFile()), std::string::npos)
        << result.err;
}

} // namespace
} // namespace velkarn
