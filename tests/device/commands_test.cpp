// The command set at the wire: chunk offsets and lengths, the carried-over
// bytes of a short last chunk, range checks, and the boot-loader report.
#include "device_fixture.h"
#include "platform/le.h"

namespace velkarn::test {
namespace {

using CommandsTest = DeviceTest;

// Deterministic bytes, seed plus 7 times the index modulo 256 (seed 3 gives 3, 10, 17, …), so
// neighbouring bytes differ and a chunk written at the wrong place shows.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// The header of one sent report: command in byte 3, data length in byte 4, little-endian offset in
// bytes 5 and 6.
struct Chunk {
    uint8_t command;
    uint8_t length;
    uint16_t offset;
    bool operator==(const Chunk&) const = default;
};

std::vector<Chunk> Chunks(const std::vector<pylonet_sim::Report>& reports) {
    std::vector<Chunk> out;
    for (const auto& r : reports)
        out.push_back({r[3], r[4], le::U16(r, 5)});
    return out;
}

// Bank 1 starts at 512: nine full 56-byte chunks cover 504 bytes (offsets 512 to 960), and the
// last carries 8 bytes at 512 + 504 = 1016.
TEST_F(CommandsTest, WriteKeyMapOfBankOneSendsTenChunks) {
    BindPlugged();
    const auto map = Pattern(kKeyMapImageSize, 3);
    ASSERT_EQ(WriteKeyMap(std::span<const uint8_t, 512>(map.data(), 512), 1, Link()), kDeviceSuccess);
    auto received = Received();
    std::vector<Chunk> expected;
    for (int k = 0; k < 9; ++k)
        expected.push_back({0x08, 56, static_cast<uint16_t>(512 + 56 * k)});
    expected.push_back({0x08, 8, 1016});
    EXPECT_EQ(Chunks(received), expected);

    // The last report carries its 8 bytes, then the previous chunk's tail.
    const auto& last = received.back();
    // Data starts at report byte 8: bytes 504 to 511 come first, then from byte 16 the previous
    // chunk's last 48 bytes, 456 to 503, fill the rest of the field.
    EXPECT_TRUE(std::equal(map.begin() + 504, map.end(), last.begin() + 8));
    EXPECT_TRUE(std::equal(map.begin() + 456, map.begin() + 504, last.begin() + 16));
    // Bytes 1 and 2 hold the report sum, little-endian.
    EXPECT_EQ(le::U16(last, 1), ReportSum(last));

    const auto memory = m_sim->Memory();
    EXPECT_TRUE(std::equal(map.begin(), map.end(), memory.keyMaps.begin() + 512));
}

// A write of some chunks sends, for each of them, the very report the whole
// write sends (the short last chunk with the previous chunk's tail after it),
// and nothing else; the chunks not sent keep what the keyboard had.
TEST_F(CommandsTest, AChunkWriteSendsTheWholeWritesReportsOfTheFlaggedChunks) {
    // Bank 2 starts at offset 1024; the whole write is recorded first so that single chunks can be
    // compared with its reports.
    BindPlugged();
    const auto map = Pattern(kKeyMapImageSize, 3);
    const std::span<const uint8_t, 512> image(map.data(), 512);
    ASSERT_EQ(WriteKeyMap(image, 2, Link()), kDeviceSuccess);
    const auto whole = Received();
    m_sim->ClearReceived();
    const auto before = m_sim->Memory();

    auto changed = map;
    // Byte 60 is at position 4 of chunk 1 (56 to 111) and byte 510 at position 6 of chunk 9 (504
    // to 511), hence the report bytes 8 + 4 and 8 + 6; the tail carried in chunk 9 (456 to 503) is
    // unchanged.
    changed[60] ^= 0xFF;
    changed[510] ^= 0xFF;
    ChunkMask send(ChunkCount(512), false);
    send[1] = send[9] = true;
    ASSERT_EQ(WriteKeyMapChunks(std::span<const uint8_t, 512>(changed.data(), 512), 2, send, Link()),
              kDeviceSuccess);
    const auto part = Received();
    ASSERT_EQ(part.size(), 2u);
    auto expected1 = whole[1], expected9 = whole[9];
    expected1[8 + 4] ^= 0xFF;
    expected9[8 + 6] ^= 0xFF;
    // Editing a report invalidates its sum, so it is sealed again before the comparison.
    SealReport(expected1);
    SealReport(expected9);
    EXPECT_EQ(part[0], expected1);
    EXPECT_EQ(part[1], expected9);
    auto keyMaps = before.keyMaps;
    std::copy(changed.begin(), changed.end(), keyMaps.begin() + 1024);
    EXPECT_EQ(m_sim->Memory().keyMaps, keyMaps);

    m_sim->ClearReceived();
    // An all-false mask succeeds without sending anything, and bank 3 is refused before any report
    // is sent.
    EXPECT_EQ(WriteMacroAreaChunks(Pattern(130, 9), ChunkMask(3, false), Link()), kDeviceSuccess);
    EXPECT_EQ(WriteKeyMapChunks(image, 3, ChunkMask(10, true), Link()), kDeviceOutOfRange);
    EXPECT_TRUE(Received().empty());
}

TEST_F(CommandsTest, WriteMacroAreaOf130BytesSendsThreeChunks) {
    BindPlugged();
    const auto macro = Pattern(130, 9);
    ASSERT_EQ(WriteMacroArea(macro, Link()), kDeviceSuccess);
    // 130 bytes split as 56 + 56 + 18, at offsets 0, 56 and 112; reading them back returns the
    // same bytes.
    EXPECT_EQ(Chunks(Received()), (std::vector<Chunk>{{0x0A, 56, 0}, {0x0A, 56, 56}, {0x0A, 18, 112}}));
    std::vector<uint8_t> back(130);
    ASSERT_EQ(ReadMacroArea(back, Link()), kDeviceSuccess);
    EXPECT_EQ(back, macro);
}

TEST_F(CommandsTest, OutOfRangeAndEmptyTransfersSendNothing) {
    BindPlugged();
    std::array<uint8_t, kKeyMapImageSize> map{};
    // Bank 3 is out of range for both directions, while empty macro transfers succeed without
    // sending anything.
    EXPECT_EQ(ReadKeyMap(map, 3, Link()), kDeviceOutOfRange);
    EXPECT_EQ(WriteKeyMap(map, 3, Link()), kDeviceOutOfRange);
    EXPECT_EQ(ReadMacroArea({}, Link()), kDeviceSuccess);
    EXPECT_EQ(WriteMacroArea({}, Link()), kDeviceSuccess);
    // A lighting write longer than the data field would overrun the report.
    std::array<uint8_t, 60> bytes{};
    EXPECT_EQ(WriteLightingTable(bytes, 57, 0, Link()), kDeviceOutOfRange);
    // Here the length exceeds the two bytes given, and it is refused the same way.
    EXPECT_EQ(WriteLightingTable(std::span(bytes).first(2), 3, 0, Link()), kDeviceOutOfRange);
    EXPECT_EQ(WriteKeyColours(bytes, 3, 126, Link()), kDeviceOutOfRange);
    EXPECT_TRUE(Received().empty());
}

TEST_F(CommandsTest, FailingChunkEndsTheTransferAndKeepsEarlierChunks) {
    BindPlugged();
    const auto map = Pattern(kKeyMapImageSize, 1);
    // Faults drop reports 2 to 4; with the real waits capped, the second chunk fails after three
    // tries and the write stops with no reply.
    m_realWaitCapMs = 20;
    m_sim->SetFaults(FaultsOf("drop=2,drop=3,drop=4"));
    EXPECT_EQ(WriteKeyMap(std::span<const uint8_t, 512>(map.data(), 512), 0, Link()), kDeviceNoReply);
    EXPECT_EQ(Received().size(), 4u) << "one good chunk, then three tries of the second";
    const auto memory = m_sim->Memory();
    // The first chunk, sent before the failure, stays in the keyboard memory.
    EXPECT_TRUE(std::equal(map.begin(), map.begin() + 56, memory.keyMaps.begin()));
}

TEST_F(CommandsTest, EndUpdatePausesTenMillisecondsFirst) {
    BindPlugged();
    size_t sentAtPause = 99;
    // The sleep hook records how many reports had been sent when the pause began; zero shows the
    // pause comes before the end-update report.
    m_clock.OnSleep([&](uint32_t) { sentAtPause = m_sim->Received().size(); });
    EXPECT_EQ(EndUpdate(Link()), kDeviceSuccess);
    m_clock.OnSleep({});
    EXPECT_EQ(m_clock.Sleeps(), (std::vector<uint32_t>{kEndUpdatePauseMs}));
    EXPECT_EQ(sentAtPause, 0u);
    EXPECT_EQ(Chunks(Received()), (std::vector<Chunk>{{0x02, 0, 0}}));
}

TEST_F(CommandsTest, StatusRoundTripChangesOnlyTheActiveProfile) {
    BindPlugged();
    std::array<uint8_t, kStatusRecordSize> status{};
    ASSERT_EQ(ReadStatus(status, Link()), kDeviceSuccess);
    const auto before = m_sim->Memory().status;
    EXPECT_TRUE(std::equal(status.begin(), status.end(), before.begin()));
    // Only byte 10 is changed before writing, so the rest of the record must come back unchanged.
    status[10] = 2;
    ASSERT_EQ(WriteStatus(status, Link()), kDeviceSuccess);
    auto after = m_sim->Memory().status;
    EXPECT_EQ(after[10], 2);
    after[10] = before[10];
    EXPECT_EQ(after, before);
}

TEST_F(CommandsTest, LightingReadAtTheLastRecordKeepsItsFortyTwoBytes) {
    BindPlugged();
    const auto record = Pattern(3, 0x40);
    // Three bytes are written at 84 + 25 = 109, inside the span that the 56-byte read at 84
    // returns.
    ASSERT_EQ(WriteLightingTable(record, 3, 84 + 25, Link()), kDeviceSuccess);
    std::array<uint8_t, kReportDataSize> out{};
    ASSERT_EQ(ReadLightingTable(out, 56, 84, Link()), kDeviceSuccess);
    const auto memory = m_sim->Memory();
    // Only the first 42 bytes of the read are compared with memory, and the written bytes show up
    // at positions 25 to 27.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 42, memory.lighting.begin() + 84));
    EXPECT_TRUE(std::equal(record.begin(), record.end(), out.begin() + 25));
}

TEST_F(CommandsTest, ReadsReturnTheKeyboardMemory) {
    BindPlugged();
    // Key 17 of bank 2 shows up at map bytes 51 and 53, which fits three bytes a key (17 × 3 =
    // 51).
    ASSERT_TRUE(m_sim->SetKey(2, 17, 0x02, 0x02, 0x05));
    std::array<uint8_t, kKeyMapImageSize> map{};
    ASSERT_EQ(ReadKeyMap(map, 2, Link()), kDeviceSuccess);
    EXPECT_EQ(map[51], 0x02);
    EXPECT_EQ(map[53], 0x05);
    std::array<uint8_t, kKeyMapImageSize> matrix{};
    ASSERT_EQ(ReadDefaultMatrix(matrix, Link()), kDeviceSuccess);
    EXPECT_EQ(matrix, pylonet_sim::FactoryDefaultMatrix());
    EXPECT_EQ(TestCommand(Link()), kDeviceSuccess);
    EXPECT_EQ(BeginUpdate(Link()), kDeviceSuccess);
}

// An unknown command sealed with a valid sum, and a copy changed after sealing so its sum no
// longer matches: the link call itself succeeds, and the keyboard answers 0xFF in reply byte 7 to
// both.
TEST_F(CommandsTest, UnknownCommandAndBadReportSumAreAnsweredFF) {
    BindPlugged();
    ReportFrame unknown{};
    unknown[0] = kReportId;
    unknown[3] = 0x42;
    SealReport(unknown);
    ReportFrame badSum = unknown;
    badSum[3] = 0x0D;
    for (const auto& request : {unknown, badSum}) {
        ReportFrame reply{};
        size_t length = 0;
        EXPECT_EQ(Link().SendCommand(request, reply, length), kDeviceSuccess);
        EXPECT_EQ(reply[7], 0xFF);
    }
}

// The boot-loader report is sent once and not sealed, no reply is waited for, and afterwards the
// simulated keyboard is unplugged and the sink sees "icon 128".
TEST_F(CommandsTest, EnterBootLoaderSendsNoSumWaitsForNothingAndUnplugs) {
    BindPlugged();
    EXPECT_GT(EnterBootLoader(Link()), 0);
    auto received = Received();
    ASSERT_EQ(received.size(), 1u);
    ReportFrame expected{};
    expected[0] = 0x04;
    expected[3] = 0xEE;
    expected[4] = 0xEE;
    EXPECT_EQ(received[0], expected);
    EXPECT_TRUE(Waits().empty());
    EXPECT_TRUE(m_sink.WaitFor("icon 128"));
    EXPECT_FALSE(m_sim->Plugged());
}

} // namespace
} // namespace velkarn::test
