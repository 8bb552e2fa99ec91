// Following the window in front on sway: the watcher subscribes to window
// events on the IPC socket and reports each focus change, native Wayland
// windows by app_id and XWayland ones by their X class, with the process's
// executable. A small server in the test speaks sway's side.
#include "support/temp_dir.h"
#include "ui/main/focus_watcher.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velkarn {
namespace {

std::string Message(uint32_t type, const std::string& payload) {
    std::string out = "i3-ipc";
    const uint32_t length = static_cast<uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    return out + payload;
}

// One whole message as sway reads it: the watcher may send its header and
// its payload apart, and a busy machine hands them over apart.
std::string ReadMessage(int fd) {
    std::string in;
    auto readUpTo = [&](size_t size) {
        while (in.size() < size) {
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - in.size()), 0);
            if (n <= 0)
                return false;
            in.append(buffer, static_cast<size_t>(n));
        }
        return true;
    };
    constexpr size_t kHeader = 14; // "i3-ipc", length, type
    if (!readUpTo(kHeader))
        return in;
    uint32_t length = 0;
    std::memcpy(&length, in.data() + 6, 4);
    readUpTo(kHeader + length);
    return in;
}

TEST(SwayFocusTest, TheRequestAndTheFocusEventsOfNativeAndXWaylandWindows) {
    test::TempDir dir;
    const std::string path = dir.File("sway.sock");
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);

    std::string request;
    std::thread sway([&] {
        const int c = ::accept(server, nullptr, nullptr);
        request = ReadMessage(c);
        const std::string self = std::to_string(::getpid());
        const std::string events =
            Message(2, "{\"success\": true}") +
            Message(0x80000003u, "{\"change\": \"title\", \"container\": {\"app_id\": \"ignored\"}}") +
            Message(0x80000003u,
                    "{\"change\": \"focus\", \"container\": {\"id\": 4, \"nodes\": [], \"pid\": " + self +
                        ", \"app_id\": \"foot\", \"visible\": true}}") +
            Message(0x80000003u,
                    "{\"change\": \"focus\", \"container\": {\"id\": 7, \"nodes\": [], \"pid\": 0, "
                    "\"app_id\": null, \"window_properties\": {\"class\": \"SpaceGame\", "
                    "\"instance\": \"spacegame\", \"title\": \"Space\"}}}");
        ::send(c, events.data(), events.size(), MSG_NOSIGNAL);
        char end = 0;
        ::recv(c, &end, 1, 0); // until the watcher goes
        ::close(c);
    });

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<ActiveWindow> seen;
    SwayFocusWatcher watcher;
    std::string why;
    ASSERT_TRUE(watcher.Start(
        [&](const ActiveWindow& w) {
            std::lock_guard lock(mutex);
            seen.push_back(w);
            cv.notify_all();
        },
        why, path))
        << why;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= 2; }));
    }
    watcher.Stop();
    sway.join();
    ::close(server);

    EXPECT_EQ(request, Message(2, "[\"window\"]"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].windowClass, "foot");
    EXPECT_FALSE(seen[0].executable.empty()) << "the test's own process";
    EXPECT_EQ(seen[1].windowClass, "SpaceGame");
    EXPECT_EQ(seen[1].instance, "spacegame");
    EXPECT_EQ(seen[1].executable, "");
}

TEST(SwayFocusTest, WithoutSwayItSaysSo) {
    SwayFocusWatcher watcher;
    std::string why;
    EXPECT_FALSE(watcher.Start([](const ActiveWindow&) {}, why, "/nonexistent/sway.sock"));
    EXPECT_NE(why.find("does not answer"), std::string::npos) << why;
}

} // namespace
} // namespace velkarn
