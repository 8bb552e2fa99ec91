// The profile file's bytes: the header and its checksum, the default block,
// the import test of the header and the text pool.
#include "platform/le.h"
#include "store/profile_image.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace velkarn {
namespace {

// The header is the first 32 bytes; it is written into a zeroed block-sized buffer and cut out of
// it.
std::vector<uint8_t> Header(uint16_t macros, uint32_t pool) {
    std::vector<uint8_t> block(kProfileBlockSize, 0);
    WriteFileHeader(block, macros, pool, 0);
    return std::vector<uint8_t>(block.begin(), block.begin() + 32);
}

TEST(ProfileHeader, EmptyStoreMatchesTheWorkedExample) {
    const std::vector<uint8_t> expected = {0x46, 0x44, 0x20, 0x00, 0x03, 0x00, 0x01, 0x00, 0x40, 0x80, 0x00,
                                           0x00, 0x00, 0x08, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0x76};
    EXPECT_EQ(Header(0, 0), expected);
}

TEST(ProfileHeader, TwoMacrosAndFortyBytePool) {
    const auto header = Header(2, 40);
    // 65896 is 32832 + 40 + 33024, the last part being what two macro records add.
    EXPECT_EQ(le::U32(header, 8), 65896u);
    EXPECT_EQ(le::U16(header, 14), 2);
    EXPECT_EQ(le::U32(header, 16), 40u);
    EXPECT_EQ(header[31], 0x4A);
}

TEST(DefaultBlock, CodesOnlyInAreaZeroGKeyEntries) {
    const auto block = MakeDefaultBlock(0);
    // Walks all 4 areas of 512 entries.
    for (int area = 0; area < 4; ++area) {
        for (int e = 0; e < 512; ++e) {
            const auto entry = block->AreaView(area).Entry(e);
            uint16_t code = 0;
            // Only area 0 entries 256 to 264 carry codes 0x0301 to 0x0309, and 265 to 273 carry
            // 0x1301 to 0x1309; every other code is 0.
            if (area == 0 && e >= 256 && e < 265)
                code = static_cast<uint16_t>(0x0301 + (e - 256));
            if (area == 0 && e >= 265 && e < 274)
                code = static_cast<uint16_t>(0x1301 + (e - 265));
            ASSERT_EQ(entry.Code(), code) << "area " << area << " entry " << e;
            // Type and value are zero everywhere, so the default block assigns nothing.
            ASSERT_EQ(entry.Type(), 0);
            ASSERT_EQ(entry.Value(), 0u);
        }
    }
    const auto bytes = block->Bytes();
    // The same checksum byte as the empty header of the worked example.
    EXPECT_EQ(bytes[31], 0x76);
    // The device descriptor of a block built from scratch.
    EXPECT_EQ(le::U16(bytes, 32), 0x484B);
    EXPECT_EQ(le::U16(bytes, 36), 32800);
    EXPECT_EQ(le::U16(bytes, 40), 4);
    EXPECT_EQ(le::U16(bytes, 42), 512);
    EXPECT_EQ(le::U16(bytes, 52), 0x1C4F);
    EXPECT_EQ(le::U16(bytes, 54), 0x000E);
}

TEST(DefaultBlock, HeaderByteThirtyEntersTheChecksum) {
    const auto block = MakeDefaultBlock(1);
    // MakeDefaultBlock's argument lands in byte 30, and the checksum moves from 0x76 to 0x77.
    EXPECT_EQ(block->Bytes()[30], 1);
    EXPECT_EQ(block->Bytes()[31], 0x77);
}

// Entries of the whole table run on across the area boundaries: entry k sits
// at 64 + 16 k in the block, whichever area it falls in.
TEST(ProfileBlockEntries, NumberedAcrossTheFourAreas) {
    auto block = std::make_unique<ProfileBlock>();
    // 0 and 511 bound area 0, 512 opens area 1, 1300 lies inside area 2 and 2047 is the last
    // entry.
    for (int k : {0, 511, 512, 1300, 2047}) {
        const size_t at = 64 + static_cast<size_t>(k) * 16;
        // The type is written raw and read through EntryType; the value goes the other way, set
        // through SetEntryValue and read raw.
        le::PutU16(block->Bytes(), at, static_cast<uint16_t>(k + 1));
        block->SetEntryValue(k, 0xA0000000u + static_cast<uint32_t>(k));
        EXPECT_EQ(block->EntryType(k), k + 1) << k;
        EXPECT_EQ(le::U32(block->Bytes(), at + 4), 0xA0000000u + static_cast<uint32_t>(k)) << k;
        EXPECT_EQ(block->EntryValue(k), 0xA0000000u + static_cast<uint32_t>(k)) << k;
        // For k = 1300: 1300 / 512 = 2 and 1300 % 512 = 276, so the entry starts 4416 bytes into
        // area 2.
        EXPECT_EQ(block->EntryBytes(k).data(), block->Area(k / 512).data() + (k % 512) * 16) << k;
    }
}

// A valid image with `macros` zero records and a pool of `pool` bytes.
std::vector<uint8_t> ValidImage(uint16_t macros = 0, uint32_t pool = 0) {
    // The same build as the file tests' image, with `pool` zero bytes at the end.
    std::vector<uint8_t> image(ProfileTotalSize(macros, pool), 0);
    const auto block = MakeDefaultBlock(0);
    std::copy(block->Bytes().begin(), block->Bytes().end(), image.begin());
    WriteFileHeader(image, macros, pool, 0);
    return image;
}

struct HeaderCase {
    const char* name;
    // Alters a valid image; a change that does not reseal tests the checksum alone.
    void (*change)(std::vector<uint8_t>&);
    HeaderCheck expected;
};

void Reseal(std::vector<uint8_t>& image) {
    // Recomputes byte 31 so a change is judged on its field, not on a stale checksum.
    image[31] = HeaderChecksum(image);
}

// Every case starts from one valid image with no macros and no pool, 32832 bytes.
const HeaderCase kHeaderCases[] = {
    {"valid", [](std::vector<uint8_t>&) {}, HeaderCheck::kValid},
    {"one byte short", [](std::vector<uint8_t>& i) { i.pop_back(); }, HeaderCheck::kTooSmall},
    {"longer than its total", [](std::vector<uint8_t>& i) { i.resize(i.size() + 1000, 0xEE); },
     HeaderCheck::kValid},
    {"flag byte 1",
     [](std::vector<uint8_t>& i) {
         // Flag byte 1 is accepted; 2 is not.
         i[30] = 1;
         Reseal(i);
     },
     HeaderCheck::kValid},
    {"flag byte 2",
     [](std::vector<uint8_t>& i) {
         i[30] = 2;
         Reseal(i);
     },
     HeaderCheck::kRejected},
    {"wrong checksum", [](std::vector<uint8_t>& i) { i[31] ^= 1; }, HeaderCheck::kRejected},
    {"signature",
     [](std::vector<uint8_t>& i) {
         i[0] = 'X';
         Reseal(i);
     },
     HeaderCheck::kRejected},
    {"header size",
     [](std::vector<uint8_t>& i) {
         i[2] = 33;
         Reseal(i);
     },
     HeaderCheck::kRejected},
    {"format word",
     [](std::vector<uint8_t>& i) {
         i[4] = 4;
         Reseal(i);
     },
     HeaderCheck::kRejected},
    {"entry count 2047",
     [](std::vector<uint8_t>& i) {
         // One short of the table's 2048 entries is refused just as one past is.
         le::PutU16(i, 12, 2047);
         Reseal(i);
     },
     HeaderCheck::kRejected},
    {"total disagrees with counts",
     [](std::vector<uint8_t>& i) {
         // Two bytes over the size that the counts give.
         le::PutU32(i, 8, 32834);
         Reseal(i);
     },
     HeaderCheck::kRejected},
    {"total below a block",
     [](std::vector<uint8_t>& i) {
         // A total below one block.
         le::PutU32(i, 8, 100);
         Reseal(i);
     },
     HeaderCheck::kRejected},
    // The pool is counted but missing from the file: loading would come up short.
    {"shorter than its total", [](std::vector<uint8_t>& i) { WriteFileHeader(i, 0, 64, 0); },
     HeaderCheck::kRejected},
};

TEST(ProfileHeader, ImportChecks) {
    for (const auto& c : kHeaderCases) {
        auto image = ValidImage();
        c.change(image);
        // The file size is passed apart from the image, so sizes can be tested without a buffer
        // that large.
        EXPECT_EQ(CheckProfileHeader(image, image.size()), c.expected) << c.name;
    }
}

TEST(ProfileHeader, MacroCountLimit) {
    const auto hundred = ValidImage(100);
    EXPECT_EQ(CheckProfileHeader(hundred, hundred.size()), HeaderCheck::kValid);
    const auto hundredOne = ValidImage(101);
    EXPECT_EQ(CheckProfileHeader(hundredOne, hundredOne.size()), HeaderCheck::kRejected);
}

TEST(ProfileHeader, FourGiBAndMoreIsTooLarge) {
    const auto image = ValidImage();
    // A size of 2^32 bytes or more gets kTooSmall, the same result as a file under one block.
    EXPECT_EQ(CheckProfileHeader(image, uint64_t{1} << 32), HeaderCheck::kTooSmall);
}

// An image whose entry k (area 0) carries a text at `value` in a pool of
// the given bytes.
std::vector<uint8_t> ImageWithText(uint32_t value, const std::vector<uint8_t>& pool, uint16_t type = 6) {
    // With no macros, the pool starts right at kProfileBlockSize.
    auto image = ValidImage(0, static_cast<uint32_t>(pool.size()));
    std::copy(pool.begin(), pool.end(), image.begin() + kProfileBlockSize);
    // Area 0 entry 5, which reads back as text slot 5.
    const size_t entry = 64 + 5 * 16;
    le::PutU16(image, entry, type);
    le::PutU32(image, entry + 4, value);
    return image;
}

std::vector<uint8_t> Utf16Pool(std::u16string_view text, size_t pad = 0) {
    // `pad` zero bytes come first, so the text starts at offset `pad`; each UTF-16 unit is stored
    // low byte first and a zero unit ends the text.
    std::vector<uint8_t> pool(pad, 0);
    for (char16_t c : text) {
        pool.push_back(static_cast<uint8_t>(c));
        pool.push_back(static_cast<uint8_t>(c >> 8));
    }
    pool.push_back(0);
    pool.push_back(0);
    return pool;
}

TEST(ProfileText, OddOffsetReadsFromTheOffsetOneLower) {
    ProfileContents contents;
    // The pool is 4 pad bytes and then "abc"; value 5 is odd and reads from 4.
    ASSERT_TRUE(ParseProfileImage(ImageWithText(5, Utf16Pool(u"abc", 4)), contents));
    EXPECT_EQ(contents.texts.Slot(5).text, u"abc");
    // "abc" with its terminator is 8 bytes, the whole total.
    EXPECT_EQ(contents.texts.Slot(5).size, 8u);
    EXPECT_EQ(contents.texts.Total(), 8);
}

TEST(ProfileText, LongestTextLoads) {
    ProfileContents contents;
    const std::u16string longest(kMaxTextCharacters, u'x');
    ASSERT_TRUE(ParseProfileImage(ImageWithText(0, Utf16Pool(longest)), contents));
    EXPECT_EQ(contents.texts.Slot(5).text, longest);
}

TEST(ProfileText, TypesOtherThanThreeAndSixCarryNoText) {
    ProfileContents contents;
    ASSERT_TRUE(ParseProfileImage(ImageWithText(0, Utf16Pool(u"abc"), 2), contents));
    // Type 2 ignores the pool and adds nothing to the total.
    EXPECT_TRUE(contents.texts.Slot(5).Empty());
    EXPECT_EQ(contents.texts.Total(), 0);
}

// A text that cannot be read loads as an empty text (a terminator only), so
// the entry gets an offset of its own at the next save.
TEST(ProfileText, BadTextsLoadEmptyWithoutReadingPastThePool) {
    struct Case {
        const char* name;
        uint32_t value;
        std::vector<uint8_t> pool;
    };
    // Two UTF-16 units with no zero unit after them.
    std::vector<uint8_t> unterminated = {'a', 0, 'b', 0};
    // Offsets 8, 100 and 0xFFFFFFFF all lie at or past the end of the 8-byte pool that holds
    // "abc".
    const Case cases[] = {
        {"offset past the pool", 100, Utf16Pool(u"abc")},
        {"offset at the pool's end", 8, Utf16Pool(u"abc")},
        {"huge offset", 0xFFFFFFFF, Utf16Pool(u"abc")},
        {"no terminator", 0, unterminated},
        {"longer than a text may be", 0, Utf16Pool(std::u16string(kMaxTextCharacters + 1, u'x'))},
        {"empty pool", 0, {}},
    };
    for (const auto& c : cases) {
        ProfileContents contents;
        ASSERT_TRUE(ParseProfileImage(ImageWithText(c.value, c.pool), contents)) << c.name;
        EXPECT_EQ(contents.texts.Slot(5).text, u"") << c.name;
        // An empty text still takes 2 bytes, its terminator.
        EXPECT_EQ(contents.texts.Slot(5).size, 2u) << c.name;
        EXPECT_EQ(contents.texts.Total(), 2) << c.name;
    }
}

// Before, the unreadable entry kept its old offset; the save repacked the
// other texts and the old offset then named another entry's text.
TEST(ProfileText, UnreadableTextDoesNotTakeAnotherEntrysTextAfterASave) {
    // "hello" at 0, shared by two entries; from 12 on, text without an end.
    auto pool = Utf16Pool(u"hello");
    // Bytes 12 to 23 are 'q', so a text at 12 meets no zero unit before the pool ends.
    pool.resize(24, 'q');
    auto image = ValidImage(0, static_cast<uint32_t>(pool.size()));
    std::copy(pool.begin(), pool.end(), image.begin() + kProfileBlockSize);
    const auto putEntry = [&image](int k, uint32_t value) {
        le::PutU16(image, 64 + static_cast<size_t>(k) * 16, 3);
        le::PutU32(image, 64 + static_cast<size_t>(k) * 16 + 4, value);
    };
    // Entries 2 and 9 share offset 0.
    putEntry(2, 0);
    putEntry(5, 12); // unreadable
    putEntry(9, 0);
    ProfileContents contents;
    ASSERT_TRUE(ParseProfileImage(image, contents));
    // The save packs texts afresh; parsing that image again shows which text each entry now names.
    const auto saved = BuildProfileImage(*contents.block, contents.macros, contents.texts);
    ProfileContents again;
    ASSERT_TRUE(ParseProfileImage(saved, again));
    EXPECT_EQ(again.texts.Slot(2).text, u"hello");
    EXPECT_EQ(again.texts.Slot(5).text, u"");
    EXPECT_EQ(again.texts.Slot(9).text, u"hello");
}

// A crafted file whose 2048 entries all name one longest text: the texts
// loaded never take more room than the file's pool, so a save does not
// write 134 MB.
TEST(ProfileText, EntriesSharingOneTextDoNotMultiplyThePool) {
    const auto pool = Utf16Pool(std::u16string(kMaxTextCharacters, u'x'));
    auto image = ValidImage(0, static_cast<uint32_t>(pool.size()));
    std::copy(pool.begin(), pool.end(), image.begin() + kProfileBlockSize);
    // Every entry gets type 6 and keeps value 0 from the default block, so all 2048 name the same
    // longest text.
    for (size_t k = 0; k < static_cast<size_t>(kTotalEntryCount); ++k)
        le::PutU16(image, 64 + k * 16, 6);
    ProfileContents contents;
    ASSERT_TRUE(ParseProfileImage(image, contents));
    EXPECT_EQ(contents.texts.Slot(0).text.size(), kMaxTextCharacters);
    // Only slot 0 gets the text; slot 1 loads empty.
    EXPECT_EQ(contents.texts.Slot(1).text, u"");
    // The bound allows the pool once plus 2 bytes for each entry's empty text.
    EXPECT_LE(contents.texts.Total(), static_cast<int32_t>(pool.size() + 2 * kTotalEntryCount));
    const auto saved = BuildProfileImage(*contents.block, contents.macros, contents.texts);
    // Under two pools over an empty file, far below what 2048 copies would take.
    EXPECT_LT(saved.size(), ProfileTotalSize(0, 0) + 2 * pool.size());
}

TEST(ProfileImage, ShortImagesAreRefused) {
    ProfileContents contents;
    auto image = ValidImage(2, 40);
    EXPECT_TRUE(ParseProfileImage(image, contents));
    image.pop_back();
    EXPECT_FALSE(ParseProfileImage(image, contents));
    // Cut to one byte below a block.
    EXPECT_FALSE(ParseProfileImage(std::span(image).first(kProfileBlockSize - 1), contents));
    auto tooMany = ValidImage(101);
    // 101 macros is over the limit even with the full length present.
    EXPECT_FALSE(ParseProfileImage(tooMany, contents));
}

TEST(TextPool, PacksInSlotOrderAndSkipsWhatDoesNotFit) {
    ProfileBlock block;
    TextTable texts;
    for (int k : {3, 700, 2047}) {
        // Entry 700 is type 3 and the others type 6; 0xDEAD shows which values the packer
        // overwrites.
        block.Entry(k).SetType(k == 700 ? 3 : 6);
        block.Entry(k).SetValue(0xDEAD);
    }
    texts.Set(2047, u"z");  // 4 bytes
    texts.Set(700, u"abc"); // 8 bytes
    texts.Set(3, u"hello"); // 12 bytes
    texts.Set(9, u"stale"); // entry 9 carries no text: left out, still counted
    // 4 + 8 + 12, plus 12 from slot 9, makes 36.
    ASSERT_EQ(texts.Total(), 36);
    auto pool = PackTextPool(block, texts);
    ASSERT_EQ(pool.size(), 36u);
    // In slot order: entry 3 at 0 for 12 bytes, 700 at 12 for 8 bytes, 2047 at 20 for 4 bytes,
    // ending at 24.
    EXPECT_EQ(block.Entry(3).Value(), 0u);
    EXPECT_EQ(block.Entry(700).Value(), 12u);
    EXPECT_EQ(block.Entry(2047).Value(), 20u);
    EXPECT_EQ(pool[12], 'a');
    EXPECT_EQ(pool[20], 'z');
    // Slot 9's 12 bytes are counted but not written, so bytes 24 to 35 stay zero.
    EXPECT_TRUE(std::all_of(pool.begin() + 24, pool.end(), [](uint8_t b) { return b == 0; }));

    // A total too small for every text: the text that would overrun is left
    // out and its entry keeps its value.
    block.Entry(2047).SetValue(0xBEEF);
    // With 22, entry 2047 would need bytes 20 to 23, past the end; entries 3 and 700 still fit.
    texts.ForceTotal(22);
    pool = PackTextPool(block, texts);
    EXPECT_EQ(pool.size(), 22u);
    EXPECT_EQ(block.Entry(700).Value(), 12u);
    EXPECT_EQ(block.Entry(2047).Value(), 0xBEEFu);
}

TEST(TextTable, TotalFollowsTheSlots) {
    TextTable texts;
    texts.Set(1, u"ab");
    texts.Set(2, u"c");
    // "ab" is 3 units with its terminator, 6 bytes; "c" is 4.
    EXPECT_EQ(texts.Total(), 6 + 4);
    texts.Set(1, u"abcd");
    // Set replaces the slot's share of the total: 10 for "abcd" in place of 6.
    EXPECT_EQ(texts.Total(), 10 + 4);
    texts.Erase(2);
    EXPECT_EQ(texts.Total(), 10);
    texts.Clear();
    EXPECT_EQ(texts.Total(), 0);
    EXPECT_TRUE(texts.Slot(1).Empty());
}

} // namespace
} // namespace velkarn
