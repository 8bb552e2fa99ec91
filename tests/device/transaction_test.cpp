// The report transaction at the wire: what the keyboard receives for each
// kind of answer, retries, and two callers at once.
#include "device_fixture.h"

#include <future>

namespace velkarn::test {
namespace {

ReportFrame StatusRequest() {
    ReportFrame r{};
    r[0] = kReportId;
    r[3] = 0x03;
    r[4] = 44;
    SealReport(r);
    return r;
}

using TransactionTest = DeviceTest;

TEST_F(TransactionTest, NoKeyboardGivesZeroAndWritesNothing) {
    Bind(QuietOptions(false));
    ReportFrame reply{};
    size_t length = 99;
    EXPECT_EQ(Link().SendCommand(StatusRequest(), reply, length), kDeviceNoKeyboard);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(Received().empty());
}

TEST_F(TransactionTest, KeyboardThatNeverAnswersGetsThreeWritesThenMinusTwo) {
    BindPlugged();
    m_realWaitCapMs = 20;
    m_sim->SetFaults(FaultsOf("drop=all"));
    ReportFrame reply{};
    size_t length = 0;
    EXPECT_EQ(Link().SendCommand(StatusRequest(), reply, length), kDeviceNoReply);
    auto received = Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], StatusRequest());
    EXPECT_EQ(received[1], received[0]);
    EXPECT_EQ(received[2], received[0]);
    EXPECT_EQ(Waits(), (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(m_clock.Sleeps(), (std::vector<uint32_t>{10, 10}));
}

TEST_F(TransactionTest, ErrorStatusIsRetriedAndMappedByTheBuilder) {
    BindPlugged();
    struct Case {
        const char* faults;
        int32_t expected;
    };
    for (const Case c : {Case{"status=ff", kDeviceStatusFF}, Case{"status=fe", kDeviceStatusFE}}) {
        SCOPED_TRACE(c.faults);
        m_sim->SetFaults(FaultsOf(c.faults));
        m_sim->ClearReceived();
        ReportFrame reply{};
        size_t length = 0;
        EXPECT_EQ(Link().SendCommand(StatusRequest(), reply, length), kDeviceSuccess);
        EXPECT_EQ(length, 64u);
        EXPECT_EQ(Received().size(), 3u);
        m_sim->ClearReceived();
        std::array<uint8_t, kStatusRecordSize> status{};
        EXPECT_EQ(ReadStatus(status, Link()), c.expected);
        EXPECT_EQ(Received().size(), 3u);
        EXPECT_EQ(status, (std::array<uint8_t, kStatusRecordSize>{})) << "no data copied on failure";
    }
}

TEST_F(TransactionTest, WrongEchoedCommandCountsAsNoReply) {
    BindPlugged();
    m_realWaitCapMs = 20;
    m_sim->SetFaults(FaultsOf("echo"));
    ReportFrame reply{};
    size_t length = 0;
    EXPECT_EQ(Link().SendCommand(StatusRequest(), reply, length), kDeviceNoReply);
    EXPECT_EQ(Received().size(), 3u);
}

TEST_F(TransactionTest, DroppedReplyIsRetriedWithTheSameFrame) {
    BindPlugged();
    m_realWaitCapMs = 20;
    m_sim->SetFaults(FaultsOf("drop=1"));
    std::array<uint8_t, kStatusRecordSize> status{};
    EXPECT_EQ(ReadStatus(status, Link()), kDeviceSuccess);
    EXPECT_EQ(status[11], pylonet_sim::kFactoryMacroUnits);
    auto received = Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], received[1]);
}

TEST_F(TransactionTest, LongReplyIsCutToTheBuffer) {
    BindPlugged();
    m_sim->SetFaults(FaultsOf("long"));
    std::array<uint8_t, 80> buffer{};
    buffer.fill(0x11);
    size_t length = 0;
    EXPECT_EQ(Link().SendCommand(StatusRequest(), std::span(buffer).first(64), length), kDeviceSuccess);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(buffer[64], 0x11) << "nothing written past the capacity";
}

// A reply too short to hold what the command reads is no answer: without
// this, ReadStatus took an 8-byte reply as a status record of zeros.
TEST_F(TransactionTest, ReplyShorterThanTheCommandUsesCountsAsNoReply) {
    BindPlugged();
    m_realWaitCapMs = 20;
    struct Case {
        const char* faults;
        int32_t status; // ReadStatus uses reply bytes 8..51
        int32_t write;  // WriteLightingTable uses the status byte only
    };
    for (const Case c :
         {Case{"short=7", kDeviceNoReply, kDeviceNoReply}, Case{"short=8", kDeviceNoReply, kDeviceSuccess},
          Case{"short=51", kDeviceNoReply, kDeviceSuccess},
          Case{"short=52", kDeviceSuccess, kDeviceSuccess}}) {
        SCOPED_TRACE(c.faults);
        m_sim->SetFaults(FaultsOf(c.faults));
        m_sim->ClearReceived();
        std::array<uint8_t, kStatusRecordSize> status{};
        EXPECT_EQ(ReadStatus(status, Link()), c.status);
        EXPECT_EQ(status[11], c.status == kDeviceSuccess ? pylonet_sim::kFactoryMacroUnits : 0);
        EXPECT_EQ(Received().size(), c.status == kDeviceSuccess ? 1u : 3u);
        const uint8_t brightness[1] = {3};
        EXPECT_EQ(WriteLightingTable(brightness, 1, 1, Link()), c.write);
    }
}

// The keyboard answers 50 ms after the one-second wait has given up. Each
// late reply is for an earlier try or chunk and must not be taken for the
// next one: the read returns the keyboard's bytes or fails, never shifted
// bytes. Real time throughout (about six seconds).
TEST_F(TransactionTest, RepliesAfterTheWaitNeverShiftAChunkedRead) {
    BindPlugged();
    m_sim->SetLatency(1'050'000);
    KeyMapImage matrix{};
    const int32_t result = ReadDefaultMatrix(matrix, Link());
    if (result == kDeviceSuccess)
        EXPECT_EQ(matrix, pylonet_sim::FactoryDefaultMatrix());
    else
        EXPECT_EQ(result, kDeviceNoReply);
}

// Replies of other requests (stale ones, other commands) are dropped while
// the caller waits; the matching reply that follows is taken.
TEST_F(TransactionTest, StaleRepliesAreDroppedWhileTheRightOneIsAwaited) {
    BindPlugged();
    ReportFrame request{};
    request[0] = kReportId;
    request[3] = 0x0F;
    request[4] = 56;
    request[5] = 56; // the second chunk
    SealReport(request);
    auto stale = request;
    stale[5] = 0; // an answer to the first chunk
    auto other = request;
    other[3] = 0x07;
    auto right = request;
    right[8] = 0xAB;
    std::atomic<bool> sent{false};
    m_library->Link().SetTiming(m_clock, [&](AutoResetEvent& event, uint32_t ms) {
        if (!sent.exchange(true)) {
            for (const auto* r : {&stale, &other})
                m_library->Link().Deliver(r->data(), r->size());
            m_library->Link().Deliver(right.data(), right.size());
        }
        return event.WaitFor(std::chrono::milliseconds(std::min<uint32_t>(ms, 20)));
    });
    m_sim->SetFaults(FaultsOf("drop=all"));
    ReportFrame reply{};
    size_t length = 0;
    EXPECT_EQ(Link().SendCommand(request, reply, length, 64), kDeviceSuccess);
    EXPECT_EQ(reply[8], 0xAB);
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(TransactionTest, RefusedWriteGivesMinusOneWithoutRetry) {
    BindPlugged();
    m_sim->SetFaults(FaultsOf("refuse"));
    ReportFrame reply{};
    size_t length = 0;
    EXPECT_EQ(Link().SendCommand(StatusRequest(), reply, length), kDeviceRefused);
    EXPECT_TRUE(Waits().empty());
}

TEST_F(TransactionTest, ShortRequestIsSentAsSixtyFourBytes) {
    BindPlugged();
    const uint8_t request[10] = {0x04, 0x0D, 0x00, 0x0D, 0, 0, 0, 0, 0, 0};
    ReportFrame reply{};
    size_t length = 0;
    EXPECT_EQ(Link().SendCommand(request, reply, length), kDeviceSuccess);
    auto received = Received();
    ASSERT_EQ(received.size(), 1u);
    ReportFrame expected{};
    std::copy(std::begin(request), std::end(request), expected.begin());
    EXPECT_EQ(received[0], expected);
}

TEST_F(TransactionTest, InputWhileNobodyWaitsIsDropped) {
    BindPlugged();
    const uint8_t stray[64] = {0x04, 0, 0, 0x03, 0, 0, 0, 0xFF};
    m_library->Link().Deliver(stray, sizeof stray);
    std::array<uint8_t, kStatusRecordSize> status{};
    EXPECT_EQ(ReadStatus(status, Link()), kDeviceSuccess);
    EXPECT_EQ(Received().size(), 1u);
}

// A second caller waits for the transaction in flight; neither reply is lost
// or handed to the wrong caller, and no report is sent twice.
TEST_F(TransactionTest, SecondCallerWaitsForTheFirstAndKeepsItsReply) {
    pylonet_sim::SimOptions options = QuietOptions();
    options.latencyUs = 20000;
    BindPlugged(options);
    std::array<uint8_t, kStatusRecordSize> status{};
    std::array<uint8_t, kReportDataSize> lighting{};
    auto first = std::async(std::launch::async, [&] { return ReadStatus(status, Link()); });
    auto second = std::async(std::launch::async, [&] { return ReadLightingTable(lighting, 42, 0, Link()); });
    EXPECT_EQ(first.get(), kDeviceSuccess);
    EXPECT_EQ(second.get(), kDeviceSuccess);
    const auto memory = m_sim->Memory();
    EXPECT_TRUE(std::equal(status.begin(), status.end(), memory.status.begin()));
    EXPECT_TRUE(std::equal(lighting.begin(), lighting.begin() + 42, memory.lighting.begin()));
    EXPECT_EQ(Received().size(), 2u);
}

TEST(RequestChecksumTest, SumsTheTableOverRecordAndData) {
    const InterfaceSelector zero{};
    // 24 zero record bytes, each adding table[0] = 0xFD.
    EXPECT_EQ(RequestChecksum(zero, nullptr, 0), 24u * 0xFD);
    const uint8_t data[] = {0x01, 0xFF};
    EXPECT_EQ(RequestChecksum(zero, nullptr, 0, data), 24u * 0xFD + 0x86 + 0xDE);
    // The tag's bytes as stored: "CTRL" is 4C 52 54 43.
    EXPECT_EQ(RequestChecksum(zero, nullptr, kControlTag), 20u * 0xFD + kChecksumTable[0x4C] +
                                                               kChecksumTable[0x52] + kChecksumTable[0x54] +
                                                               kChecksumTable[0x43]);
}

} // namespace
} // namespace velkarn::test
