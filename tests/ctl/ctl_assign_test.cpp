// velkarnctl's key write against the profile store.
#include "ctl/ctl_names.h"
#include "model/key_assignment.h"
#include "store/profile_store.h"
#include "support/fake_keyboard.h"

#include <gtest/gtest.h>
#include <mutex>

namespace velkarn::test {
namespace {

class CtlAssignTest : public ::testing::Test {
protected:
    ConstKeyEntryView Entry(int profile, int entryIndex) {
        return ConstKeyEntryView(m_store.EntryOf(profile, entryIndex).first<kKeyEntrySize>());
    }

    NoKeyboard m_port;
    ProfileStore m_store{m_port};
};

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
    ASSERT_TRUE(AssignKey(m_store, 1, *a, CtlAction{kAssignMedia, 7, 0}));
    const ConstKeyEntryView entry = Entry(1, a->entry);
    EXPECT_EQ(entry.Type(), kAssignMedia);
    EXPECT_EQ(entry.Value(), 7u);
    EXPECT_EQ(entry.Mark(), 1u);
    EXPECT_TRUE(m_store.Texts().Slot(slot).Empty());
    EXPECT_EQ(m_store.Texts().Total(), 0);
}

} // namespace
} // namespace velkarn::test
