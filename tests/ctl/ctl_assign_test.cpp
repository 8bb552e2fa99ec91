// velkarnctl's key write against the profile store and the key map image a
// download builds from it, with the simulated keyboard's factory matrix as
// the keyboard's default key map.
#include "ctl/ctl_names.h"
#include "model/default_key_map.h"
#include "model/key_assignment.h"
#include "sim_memory.h"
#include "store/profile_store.h"
#include "support/fake_keyboard.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>

namespace velkarn::test {
namespace {

constexpr KeyCode kY = 0x015, kZ = 0x02C;
constexpr KeyAction kSendsY{kActionKeyboard, kKeyUsage, 0x1C}, kSendsZ{kActionKeyboard, kKeyUsage, 0x1D};

// The action the keyboard's matrix gives a key by default, worked out from
// the key's scan code alone: that is how the matrix says where a key sits.
KeyAction OwnAction(const CtlKey& key) {
    if (key.gKey >= 0)
        return {kActionGKey, kGKeyMarker, static_cast<uint8_t>(key.gKey + 1)};
    if (const uint8_t bit = ModifierBitOf(key.scanCode))
        return {kActionKeyboard, kKeyModifier, bit};
    return {kActionKeyboard, kKeyUsage, DeviceFormOf(key.scanCode).byte};
}

class CtlAssignTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto matrix = pylonet_sim::FactoryDefaultMatrix();
        std::copy(matrix.begin(), matrix.end(), m_matrix.begin());
        DefaultKeyMap().Replace(m_matrix);
    }
    void TearDown() override { DefaultKeyMap().ResetToBuiltin(); }

    KeyMapImage Encode() {
        KeyMapImage image{};
        std::lock_guard lock(m_store.StoreLock());
        EncodeKeyMap(m_store.Block()->AreaView(0), m_matrix, nullptr, image);
        return image;
    }

    ConstKeyEntryView Entry(int profile, int entryIndex) {
        return ConstKeyEntryView(m_store.EntryOf(profile, entryIndex).first<kKeyEntrySize>());
    }

    KeyMapImage m_matrix{};
    NoKeyboard m_port;
    ProfileStore m_store{m_port};
};

// Whatever velkarnctl accepts must reach the key on the keyboard, and only
// that key; a key the keyboard has no position for is refused rather than
// reported as applied and then silently left out of the download.
TEST_F(CtlAssignTest, EveryAcceptedKeyChangesItsOwnPositionOfTheKeyMap) {
    for (const CtlKey& key : AssignableKeys()) {
        char scanCode[8];
        std::snprintf(scanCode, sizeof scanCode, "0x%03X", key.scanCode);
        SCOPED_TRACE(key.gKey >= 0 ? key.label
                                   : std::string(KeyRecordOf(key.scanCode).legend) + " " + scanCode);
        const bool isY = key.scanCode == kY;
        const CtlAction action{kAssignKey, isY ? kZ : kY, 0};
        int position = -1;
        for (int k = 0; k < kKeyPositionCount; ++k) {
            if (ActionAt(m_matrix, k) == OwnAction(key))
                position = k;
        }
        m_store.Block()->AreaView(0).ResetToDefault();

        const std::string why = AssignKey(m_store, 0, key, action);
        const KeyMapImage image = Encode();
        if (position < 0) {
            EXPECT_NE(why, "") << "accepted a key the keyboard has no position for";
            EXPECT_EQ(Entry(0, EntryOfKey(key, 0)).Type(), kAssignDefault);
            EXPECT_EQ(image, m_matrix);
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_EQ(ActionAt(image, position), isY ? kSendsZ : kSendsY);
        for (int k = 0; k < kKeyPositionCount; ++k) {
            if (k != position) {
                EXPECT_EQ(ActionAt(image, k), ActionAt(m_matrix, k)) << "position " << k;
            }
        }
    }
}

// The refusal is about sending: disabling a key without a position would not
// reach the keyboard either, but giving it its default back (say, after an
// import) is always allowed.
TEST_F(CtlAssignTest, AKeyWithoutAPositionTakesOnlyItsDefault) {
    const auto num7 = FindAssignableKey("Num 7");
    ASSERT_TRUE(num7);
    ASSERT_FALSE(EntryHasPosition(m_matrix, num7->entry)) << "the keyboard has room for Num 7 now";
    {
        std::lock_guard lock(m_store.StoreLock());
        KeyEntryView(m_store.EntryOf(0, num7->entry).first<kKeyEntrySize>()).SetType(kAssignKey);
    }
    EXPECT_NE(AssignKey(m_store, 0, *num7, CtlAction{kAssignDisabled, 0, 0}), "");
    EXPECT_EQ(Entry(0, num7->entry).Type(), kAssignKey);
    EXPECT_EQ(AssignKey(m_store, 0, *num7, CtlAction{kAssignDefault, 0, 0}), "");
    EXPECT_EQ(Entry(0, num7->entry).Type(), kAssignDefault);
}

// The mark in entry k is the lighting mark of the key in row k of the drawn
// keyboard; assigning the key whose entry it shares must not take it away.
// A text the entry carried belongs to the old assignment and goes.
TEST_F(CtlAssignTest, AssignKeepsTheColourMarkAndDropsTheText) {
    const auto a = FindAssignableKey("A");
    ASSERT_TRUE(a);
    const int slot = TextSlotIndex(1, a->entry);
    {
        std::lock_guard lock(m_store.StoreLock());
        const KeyEntryView entry(m_store.EntryOf(1, a->entry).first<kKeyEntrySize>());
        entry.SetType(kAssignText);
        entry.SetMark(1);
        ASSERT_TRUE(m_store.Texts().Set(slot, u"hello"));
    }
    ASSERT_EQ(AssignKey(m_store, 1, *a, CtlAction{kAssignMedia, 7, 0}), "");
    const ConstKeyEntryView entry = Entry(1, a->entry);
    EXPECT_EQ(entry.Type(), kAssignMedia);
    EXPECT_EQ(entry.Value(), 7u);
    EXPECT_EQ(entry.Mark(), 1u);
    EXPECT_TRUE(m_store.Texts().Slot(slot).Empty());
    EXPECT_EQ(m_store.Texts().Total(), 0);
}

} // namespace
} // namespace velkarn::test
