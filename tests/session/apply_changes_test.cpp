// Apply sends what the keyboard does not hold already: the key-map chunks
// whose bytes differ from what was last read from or written to it, and the
// macro image's only when it changed; whenever that is in doubt, everything.
// Counted on the wire of the simulated keyboard.
#include "session_fixture.h"
#include "store/profile_file.h"

#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

constexpr uint8_t kBegin = static_cast<uint8_t>(CommandCode::kBeginUpdate);
constexpr uint8_t kEnd = static_cast<uint8_t>(CommandCode::kEndUpdate);
constexpr uint8_t kKeyMap = static_cast<uint8_t>(CommandCode::kWriteKeyMap);
constexpr uint8_t kMacro = static_cast<uint8_t>(CommandCode::kWriteMacroArea);

struct Sent {
    size_t keyMapChunks = 0;
    size_t macroChunks = 0;
    bool bracketed = false; // BeginUpdate first, EndUpdate last
    std::vector<int> keyMapOffsets;
};

Sent SentOf(const std::vector<pylonet_sim::Report>& reports) {
    Sent sent;
    for (const auto& r : reports) {
        if (r[3] == kKeyMap) {
            ++sent.keyMapChunks;
            sent.keyMapOffsets.push_back(r[5] | (r[6] << 8));
        }
        sent.macroChunks += r[3] == kMacro;
    }
    sent.bracketed = reports.size() >= 2 && reports.front()[3] == kBegin && reports.back()[3] == kEnd;
    return sent;
}

// A keyboard whose macro area holds the image of an empty macro table, as
// after any download (the factory's holds none, so a first Apply writes it).
pylonet_sim::SimMemory MemoryWithMacroImage() {
    auto memory = pylonet_sim::FactoryMemory();
    const std::vector<MacroRecord> none;
    std::vector<uint8_t> image(MacroSizes(none).withNames);
    EncodeMacros(none, image, true);
    std::copy(image.begin(), image.end(), memory.macro.begin());
    return memory;
}

class ApplyChangesTest : public SessionTest {
protected:
    Sent ApplyAndCount(WriteExtent extent = WriteExtent::kChanges) {
        m_sim->ClearReceived();
        EXPECT_EQ(m_session->Apply(m_prompts, extent), ApplyOutcome::kApplied);
        return SentOf(m_sim->Received());
    }
    size_t MacroImageChunks() {
        std::lock_guard lock(m_simStore->StoreLock());
        return ChunkCount(MacroSizes(m_simStore->Macros()).withNames);
    }
    // Key entry `position` of the drawn keyboard's table in profile p types B.
    bool AssignB(int profile, size_t position) {
        return m_session->EditKeys(profile, EditOrigin::kScript, [&](ProfileStore& store) {
            const auto bytes = store.EntryOf(profile, KeyButtonTable()[position].entry);
            KeyEntryView entry(std::span<uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize));
            entry.SetType(2);
            entry.SetValue(0x30);
            return true;
        });
    }
};

// After the reads of an arrival, one changed key is one chunk between the
// brackets, and the keyboard ends up as a whole write would leave it; an
// edit that changes no byte sends nothing at all.
TEST_F(ApplyChangesTest, OneKeyChangedIsOneChunkAndNoChangeIsNoReport) {
    Start(MemoryWithMacroImage());
    const int active = m_session->ActiveProfile();
    ASSERT_TRUE(DisableA(active));
    const Sent one = ApplyAndCount();
    EXPECT_TRUE(one.bracketed);
    EXPECT_EQ(one.keyMapChunks, 1u);
    EXPECT_EQ(one.macroChunks, 0u);
    EXPECT_EQ(m_sim->Received().size(), 3u);
    const auto afterChunk = Bank(active);

    // The same bank written whole holds the same bytes.
    ApplyAndCount(WriteExtent::kEverything);
    EXPECT_EQ(Bank(active), afterChunk);

    ASSERT_TRUE(DisableA(active));
    EXPECT_EQ(m_session->Pending()[static_cast<size_t>(active)], true);
    ApplyAndCount();
    EXPECT_TRUE(m_sim->Received().empty());
    EXPECT_EQ(m_session->Pending()[static_cast<size_t>(active)], false);
}

// A write the keyboard refused, or one cut short after some chunks landed,
// leaves the keyboard's contents in doubt: the next Apply writes the macro
// image and every key map it sends whole, even though it changes one key.
class FailedWriteTest : public ApplyChangesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailedWriteTest, MakesTheNextApplyWriteEverything) {
    Start();
    const int active = m_session->ActiveProfile();
    // Two chunks to send, so that a cut-short write lets BeginUpdate and the
    // first chunk land before it breaks off.
    ASSERT_TRUE(AssignB(active, 0));
    ASSERT_TRUE(AssignB(active, 90));
    pylonet_sim::Faults faults;
    std::string error;
    ASSERT_TRUE(pylonet_sim::ParseFaults(GetParam(), faults, error)) << error;
    m_sim->SetFaults(faults);
    EXPECT_EQ(m_session->Apply(m_prompts), ApplyOutcome::kFailed);
    m_sim->SetFaults({});

    ASSERT_TRUE(DisableA(active));
    const Sent all = ApplyAndCount();
    EXPECT_TRUE(all.bracketed);
    EXPECT_EQ(all.keyMapChunks, ChunkCount(kKeyMapImageSize));
    EXPECT_EQ(all.macroChunks, MacroImageChunks());

    // Written whole, it is known again.
    ASSERT_TRUE(AssignB(active, 19));
    EXPECT_EQ(ApplyAndCount().keyMapChunks, 1u);
}

// Refused at once; the second chunk unanswered through all its tries.
INSTANTIATE_TEST_SUITE_P(Faults, FailedWriteTest, ::testing::Values("status=FF", "drop=3,drop=4,drop=5"));

// `apply --full` writes all three profiles and the macros whole, with or
// without changes waiting; an import does too.
TEST_F(ApplyChangesTest, AFullApplyAndAnImportWriteEverything) {
    Start();
    const Sent full = ApplyAndCount(WriteExtent::kEverything);
    EXPECT_EQ(full.keyMapChunks, 3 * ChunkCount(kKeyMapImageSize));
    EXPECT_EQ(full.macroChunks, MacroImageChunks());

    const std::string file = m_sandbox.Root().File("backup.fwc");
    ASSERT_TRUE(m_session->Export(file));
    ProfileContents contents;
    ASSERT_TRUE(ReadProfileContents(file, contents));
    m_sim->ClearReceived();
    ASSERT_TRUE(m_session->Import(std::move(contents), m_prompts));
    const Sent imported = SentOf(m_sim->Received());
    EXPECT_EQ(imported.keyMapChunks, 3 * ChunkCount(kKeyMapImageSize));
    EXPECT_EQ(imported.macroChunks, MacroImageChunks());
}

} // namespace
} // namespace velkarn::test
