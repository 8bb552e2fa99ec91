// The socket server when the process runs out of descriptors: a waiting
// connection keeps the listening socket readable while accept fails with
// EMFILE, so a loop that polls again at once would burn a core until
// descriptors are free. It must rest instead, and serve the waiting client
// once they are.
#include "platform/socket_io.h"
#include "platform/socket_server.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velkarn {
namespace {

using namespace std::chrono_literals;

// Fills the descriptor table under a lowered soft limit, so that the next
// descriptor anyone in the process asks for fails with EMFILE; frees them
// and restores the limit when released or destroyed (also after a failed
// assertion, so the rest of the test binary keeps its descriptors).
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit lowered = m_old;
        // Low enough to fill quickly, far above what the test binary holds.
        lowered.rlim_cur = std::min<rlim_t>(m_old.rlim_cur, 1024);
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_exhausted = errno == EMFILE;
                break;
            }
            m_fds.push_back(fd);
        }
    }
    ~DescriptorsExhausted() { Release(); }
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

    bool Exhausted() const { return m_lowered && m_exhausted; }

    void Release() {
        for (const int fd : m_fds)
            ::close(fd);
        m_fds.clear();
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_old);
        m_lowered = false;
    }

private:
    rlimit m_old{};
    bool m_lowered = false;
    bool m_exhausted = false;
    std::vector<int> m_fds;
};

std::chrono::nanoseconds ProcessCpuTime() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

class SocketServerOutOfDescriptors : public ::testing::TestWithParam<bool> {};

TEST_P(SocketServerOutOfDescriptors, RestsAndServesTheWaitingClientLater) {
    const bool concurrent = GetParam();
    test::TempDir dir;
    UnixSocketServer server;
    ASSERT_TRUE(server.Start(
        dir.File("s"),
        [](int client) {
            const uint8_t answer = 'x';
            WriteExactly(client, &answer, 1);
        },
        concurrent));
    sockaddr_un addr{};
    ASSERT_TRUE(FillSocketAddress(server.Path(), addr));
    // The client's descriptor comes first: connecting needs none more.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);

    DescriptorsExhausted exhausted;
    ASSERT_TRUE(exhausted.Exhausted());
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    // A spinning accept thread takes whatever share of a core it gets, even
    // on a busy machine; resting costs a few system calls per back-off. This
    // thread sleeps, so the process's CPU time is the accept thread's. The
    // window is a measurement, not a wait for something to happen.
    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto cpu = ProcessCpuTime() - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    EXPECT_LT(cpu, wall / 10) << "the accept thread used "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(cpu).count()
                              << " ms of CPU in "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() << " ms";
    // The server really could not take the client: nothing was answered.
    EXPECT_FALSE(Readable(client));

    exhausted.Release();
    uint8_t answer = 0;
    EXPECT_TRUE(ReadExactly(client, &answer, 1, std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(answer, 'x');
    ::close(client);
    server.Stop();
}

INSTANTIATE_TEST_SUITE_P(BothModes, SocketServerOutOfDescriptors, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "Concurrent" : "OneAtATime";
                         });

} // namespace
} // namespace velkarn
