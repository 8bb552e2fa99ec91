#include "ctl/ctl_socket.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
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
    ASSERT_TRUE(server.Start([&seen](const std::vector<std::string>& args, CtlClient&) {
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

// A runtime folder too long for a socket address: velkarnctl still reaches
// the program (through the short private folder both find) instead of
// waiting for a program that never made its socket.
TEST(CtlSocket, ALongRuntimeFolderStillReachesTheProgram) {
    test::XdgSandbox sandbox;
    std::string runtime = sandbox.Root().File("run-");
    runtime += std::string(100 - runtime.size(), 'r');
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    test::EnvGuard longRuntime("XDG_RUNTIME_DIR", runtime);
    CtlServer server;
    ASSERT_TRUE(server.Start([](const std::vector<std::string>&, CtlClient&) {
        return CtlResult{0, "ok\n", ""};
    }));
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } removeFolder{std::filesystem::path(server.SocketPath()).parent_path().string()};
    EXPECT_FALSE(server.SocketPath().starts_with(runtime)) << server.SocketPath();
    const auto reply = SendToRunningProgram({"status"}, std::chrono::seconds(5));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->out, "ok\n");
    server.Stop();
}

// The client's deadline covers the wait in the queue: a request whose client
// gave up before its turn came is told so and is never carried out later,
// while one that started is waited for to its real result.
TEST(CtlSocket, ARequestWhoseClientGaveUpIsNeverCarriedOut) {
    test::XdgSandbox sandbox;
    CtlServer server;
    std::atomic<int> carriedOut{0};
    std::promise<void> slowStarted;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Requests take turns, as they do on the session's executor.
    std::mutex turn;
    ASSERT_TRUE(server.Start([&](const std::vector<std::string>& args, CtlClient& client) {
        std::lock_guard lock(turn);
        if (!client.Begin())
            return CtlResult{};
        if (args.front() == "slow") {
            slowStarted.set_value();
            released.wait();
            return CtlResult{0, "slow done\n", {}};
        }
        ++carriedOut;
        return CtlResult{0, "done\n", {}};
    }));
    std::optional<CtlResult> slow;
    // The slow request started before its short deadline ran out: it still
    // gets its result.
    std::thread slowClient([&] { slow = SendToRunningProgram({"slow"}, std::chrono::milliseconds(2000)); });
    slowStarted.get_future().wait();

    const auto late = SendToRunningProgram({"assign", "A", "disabled"}, std::chrono::milliseconds(200));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->exitCode, 1);
    EXPECT_NE(late->err.find("nothing was changed"), std::string::npos) << late->err;

    std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // past the slow client's own deadline
    release.set_value();
    slowClient.join();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->out, "slow done\n");
    // Whenever the abandoned request gets its turn, it is dropped.
    const auto probe = SendToRunningProgram({"status"});
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->out, "done\n");
    EXPECT_EQ(carriedOut.load(), 1);
    server.Stop();
}

// Connections that never send a request hold up only themselves: each is
// served on its own, and the next caller is answered at once.
TEST(CtlSocket, StalledConnectionsDelayNobody) {
    test::XdgSandbox sandbox;
    CtlServer server;
    ASSERT_TRUE(server.Start([](const std::vector<std::string>&, CtlClient& client) {
        client.Begin();
        return CtlResult{0, "ok\n", {}};
    }));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", server.SocketPath().c_str());
    std::vector<int> stalled;
    for (int i = 0; i < 10; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        stalled.push_back(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto reply = SendToRunningProgram({"status"}, std::chrono::seconds(20));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->out, "ok\n");
    // One stalled connection alone holds a serial server for its 3 s.
    EXPECT_LT(took, std::chrono::seconds(2));
    for (const int fd : stalled)
        ::close(fd);
    server.Stop();
}

} // namespace
} // namespace velkarn
