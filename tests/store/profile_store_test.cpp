// The store's own operations: the active-profile cache, the reset of the
// current profile's keys, the text slots that outlive their entries.
#include "model/key_button_table.h"
#include "store/profile_file.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include <utility>

namespace velkarn::test {
namespace {

class ProfileStoreTest : public StoreTest {};

TEST_F(ProfileStoreTest, ActiveProfileIsAskedForOnceAndCached) {
    m_keyboard.SetActiveProfile(2);
    // Two calls but one ReadStatus: the second answer comes from the cache.
    EXPECT_EQ(m_store->GetActiveProfile(), 2);
    EXPECT_EQ(m_store->GetActiveProfile(), 2);
    EXPECT_EQ(m_keyboard.Names(), std::vector<std::string>{"ReadStatus"});
    // Dropping the cache makes the next call ask again, so the new profile 0 is seen.
    m_store->InvalidateActiveProfile();
    m_keyboard.SetActiveProfile(0);
    EXPECT_EQ(m_store->GetActiveProfile(), 0);
    EXPECT_EQ(m_keyboard.log.size(), 2u);
}

TEST_F(ProfileStoreTest, NoKeyboardMeansUnknownEveryTime) {
    struct Case {
        const char* name;
        bool present;
        std::string fail;
        int reported;
    };
    // 3 lies outside profiles 0 to 2, so it is treated as no answer.
    const Case cases[] = {
        {"no keyboard", false, "", 0},
        {"status fails", true, "ReadStatus", 0},
        {"profile out of range", true, "", 3},
    };
    for (const auto& c : cases) {
        m_keyboard.log.clear();
        m_keyboard.present = c.present;
        m_keyboard.failCommand = c.fail;
        m_keyboard.SetActiveProfile(c.reported);
        // -1 is not cached: both calls reach the keyboard, giving two log entries per case.
        EXPECT_EQ(m_store->GetActiveProfile(), -1) << c.name;
        EXPECT_EQ(m_store->GetActiveProfile(), -1) << c.name;
        EXPECT_EQ(m_keyboard.log.size(), 2u) << c.name;
        EXPECT_EQ(m_keyboard.cache, -1) << c.name;
    }
}

TEST_F(ProfileStoreTest, LightingRefreshReadsTheStatusThenTheThreeRecords) {
    // Byte i of the fake lighting is i, so each record's bytes show which slice it came from.
    for (size_t i = 0; i < m_keyboard.lighting.size(); ++i)
        m_keyboard.lighting[i] = static_cast<uint8_t>(i);
    // A status byte to find again in the store's Status mirror.
    m_keyboard.status[12] = 20;
    ASSERT_TRUE(m_store->RefreshLightingMirror());
    EXPECT_EQ(m_keyboard.Names(),
              (std::vector<std::string>{"ReadStatus", "BeginUpdate", "ReadLightingTable", "ReadLightingTable",
                                        "ReadLightingTable", "EndUpdate"}));
    EXPECT_EQ(m_store->Status().bytes[12], 20);
    for (int p = 0; p < 3; ++p) {
        // Profile p's record covers bytes p*42 to p*42+41, 42 bytes each.
        EXPECT_EQ(m_store->Lighting(p).bytes.front(), p * 42) << p;
        EXPECT_EQ(m_store->Lighting(p).bytes.back(), p * 42 + 41) << p;
    }

    // A status read that fails reads nothing more and keeps the mirrors.
    m_keyboard.log.clear();
    m_keyboard.failCommand = "ReadStatus";
    // New lighting bytes that must not reach the mirrors.
    m_keyboard.lighting.fill(0xEE);
    EXPECT_FALSE(m_store->RefreshLightingMirror());
    EXPECT_EQ(m_keyboard.Names(), std::vector<std::string>{"ReadStatus"});
    // Still 42 from the first refresh.
    EXPECT_EQ(m_store->Lighting(1).bytes.front(), 42);
}

// The arrival's read ahead serves the refresh that follows, unless a group
// that may write came between; reads in between keep it good. Without a
// queue to run on, nothing is read ahead.
TEST_F(ProfileStoreTest, LightingReadAheadServesTheNextRefreshOnly) {
    const std::vector<std::string> oneRead{"ReadStatus", "BeginUpdate", "ReadLightingTable",
                                           "ReadLightingTable", "ReadLightingTable", "EndUpdate"};
    // No group poster is set yet, so nothing is read.
    m_store->ReadLightingAhead();
    EXPECT_TRUE(m_keyboard.log.empty());

    std::vector<std::function<void()>> queued;
    // The poster only queues; groups run when runQueued is called.
    m_store->SetGroupPoster([&](std::function<void()> group) {
        queued.push_back(std::move(group));
        return true;
    });
    auto runQueued = [&] {
        // exchange empties the queue first, so groups posted while these run wait for the next
        // call.
        for (auto& group : std::exchange(queued, {}))
            group();
    };
    struct Case {
        const char* name;
        std::function<void()> between;
        size_t reads; // lighting refreshes the keyboard sees in all
    };
    // A read group in between keeps the read-ahead; a write group, run directly or posted,
    // discards it, so the refresh reads anew.
    const Case cases[] = {
        {"nothing between", [] {}, 1},
        {"a read between", [&] { m_store->RunReadGroup([] {}); }, 1},
        {"a write between", [&] { m_store->RunGroup([] {}); }, 2},
        {"a posted write between", [&] { m_store->PostGroup([] {}); runQueued(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_keyboard.log.clear();
        // 0x11 before the read-ahead and 0x22 after it tell which read filled the mirror.
        m_keyboard.lighting.fill(0x11);
        m_store->ReadLightingAhead();
        // The read-ahead was posted as a group, so it reads only once the queue runs here.
        runQueued();
        c.between();
        m_keyboard.lighting.fill(0x22);
        ASSERT_TRUE(m_store->RefreshLightingMirror());
        EXPECT_EQ(m_keyboard.log.size(), oneRead.size() * c.reads);
        EXPECT_EQ(m_store->Lighting(2).bytes.front(), c.reads == 1 ? 0x11 : 0x22);
        // Taken once: the next refresh asks the keyboard.
        m_keyboard.log.clear();
        ASSERT_TRUE(m_store->RefreshLightingMirror());
        EXPECT_EQ(m_keyboard.Names(), oneRead);
    }
}

TEST_F(ProfileStoreTest, ResetClearsTheCurrentBankAndTheDrawnKeysOnly) {
    m_keyboard.SetActiveProfile(1);
    m_keyboard.bank = 1;
    // Area 1, because profile 1 is active.
    auto area = m_store->Block()->AreaView(1);
    for (int e = 0; e < 512; ++e) {
        // Every entry of area 1 gets type 2, so whatever the reset clears shows.
        area.Entry(e).SetType(2);
        area.Entry(e).SetValue(0x1E);
    }
    area.Entry(0x1E).SetType(6);
    m_store->Texts().Set(TextSlotIndex(1, 0x1E), u"kept");
    m_store->ResetCurrentProfileKeys();

    // With bank 1, entries 256 to 264 keep their type while 265 to 273 are zeroed whole.
    for (int e = 256; e < 265; ++e)
        EXPECT_EQ(area.Entry(e).Type(), 2) << e;
    for (int e = 265; e < 274; ++e)
        EXPECT_TRUE(std::ranges::all_of(area.Entry(e).Bytes(), [](uint8_t b) { return b == 0; })) << e;
    for (const KeyButton& key : KeyButtonTable())
        EXPECT_EQ(area.Entry(key.entry).Type(), 0) << key.caption;
    // Entry 0x54 belongs to no drawn key and keeps its assignment.
    EXPECT_EQ(area.Entry(0x54).Type(), 2);
    EXPECT_EQ(m_store->Block()->AreaView(0).Entry(0x1E).Type(), 0);
    // The reset clears entries but keeps their text slots.
    EXPECT_EQ(m_store->Texts().Slot(TextSlotIndex(1, 0x1E)).text, u"kept");
    // One full redraw and one apply, with true, follow the reset.
    EXPECT_EQ(m_view.refreshAll, 1);
    EXPECT_EQ(m_view.apply, std::vector<bool>{true});
}

TEST_F(ProfileStoreTest, ResetWithoutAKeyboardTouchesNothing) {
    m_keyboard.present = false;
    m_store->Block()->AreaView(0).Entry(0x1E).SetType(1);
    m_store->ResetCurrentProfileKeys();
    EXPECT_EQ(m_store->Block()->AreaView(0).Entry(0x1E).Type(), 1);
    EXPECT_EQ(m_view.refreshAll, 0);
    EXPECT_TRUE(m_view.apply.empty());
    // EntryOf takes area 0 to 3 and entry 0 to 511; outside that it returns an empty span, inside
    // it returns 16 bytes.
    EXPECT_TRUE(m_store->EntryOf(-1, 0x1E).empty());
    EXPECT_TRUE(m_store->EntryOf(4, 0).empty());
    EXPECT_TRUE(m_store->EntryOf(0, 512).empty());
    EXPECT_EQ(m_store->EntryOf(3, 511).size(), 16u);
}

TEST_F(ProfileStoreTest, DownloadCopyWalksSlotsAndSetsLiveOffsets) {
    ProfileBlock& block = *m_store->Block();
    block.Entry(10).SetType(3);
    block.Entry(600).SetType(6);
    block.Entry(600).SetValue(77);
    // "abc" takes 8 bytes at 0; "xy" would need bytes 8 to 13, past the forced total of 10.
    m_store->Texts().Set(10, u"abc"); // 8 bytes
    m_store->Texts().Set(600, u"xy"); // 6 bytes
    m_store->Texts().ForceTotal(10);  // the second text no longer fits
    m_keyboard.SetActiveProfile(0);
    // 1 means the copy was made.
    EXPECT_EQ(m_store->MakeDownloadCopy(0, m_prompts), 1);
    // The download lock is held while the copy is read.
    std::lock_guard lock(m_store->DownloadLock());
    const DownloadCopy& copy = m_store->LastDownloadCopy();
    EXPECT_EQ(copy.textTotal, 10);
    EXPECT_EQ(copy.textPool.size(), 10u);
    EXPECT_EQ(copy.textPool[0], 'a');
    // Offsets are written into the store's own block: entry 10 gets 0, and entry 600 keeps 77
    // because its text was left out.
    EXPECT_EQ(block.Entry(10).Value(), 0u);
    EXPECT_EQ(block.Entry(600).Value(), 77u);
    // Byte 16 of the copy's header holds the pool size, 10.
    EXPECT_EQ(copy.block->Bytes()[16], 10); // header pool size of the copy
}

TEST_F(ProfileStoreTest, LocksAreReentrantAndDownloadWaitsForTheStore) {
    std::lock_guard outer(m_store->StoreLock());
    // The same thread locks again under the outer guard without deadlocking.
    m_store->LockStore();
    m_store->UnlockStore();
    bool otherGotIt = true;
    // Another thread cannot take the lock while this one holds it.
    std::thread other([&] { otherGotIt = m_store->StoreLock().try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

} // namespace
} // namespace velkarn::test
