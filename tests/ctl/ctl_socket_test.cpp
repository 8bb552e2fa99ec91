#include "ctl/ctl_socket.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velkarn {
namespace {

// A dead copy's socket file is skipped; the live one answers with its exit
// code and both texts, whatever their size.
TEST(CtlSocket, ReachesTheRunningProgramPastStaleSockets) {
    test::XdgSandbox sandbox;
    const std::string stale = CtlSocketPath(999999);
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd); // bound, never listened to: connecting is refused
    }
    EXPECT_EQ(SendToRunningProgram({"status"}), std::nullopt);

    CtlServer server;
    std::vector<std::string> seen;
    ASSERT_TRUE(server.Start([&seen](const std::vector<std::string>& args) {
        seen = args;
        return CtlResult{3, std::string(200000, 'o'), "e\n"};
    }));
    EXPECT_EQ(server.SocketPath(), sandbox.RuntimeDir() + "/Velkarn.CTL." + std::to_string(::getpid()));
    const auto reply = SendToRunningProgram({"keys", "--json"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 3);
    EXPECT_EQ(reply->out.size(), 200000u);
    EXPECT_EQ(reply->err, "e\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"keys", "--json"}));
    server.Stop();
    EXPECT_EQ(SendToRunningProgram({"status"}), std::nullopt);
}

} // namespace
} // namespace velkarn
