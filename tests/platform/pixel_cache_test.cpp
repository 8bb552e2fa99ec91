/*
 * Tests a folder-backed cache of decoded pixels: Store writes an entry for a key with its layout,
 * Find maps it back as MappedPixels, and KeepOnly prunes the folder. The cases follow one entry
 * through storing, reading and being replaced while a mapping is still held. They also cover
 * damage to its bytes, refused keys, a folder that cannot be made, and the cleanup of entries not
 * asked for and of half-written files.
 */
#include "platform/pixel_cache.h"
#include "support/temp_dir.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velkarn {
namespace {

// With 32 bytes a row and 5 rows the pixels take 160 bytes, which the damage cases below add to a
// 4096-byte header.
constexpr PixelLayout kLayout{7, 5, 32, 4, 2.0}; // 7 x 5 pixels of 4 bytes, rows padded to 32

std::vector<uint8_t> Pixels(const PixelLayout& layout) {
    std::vector<uint8_t> pixels(layout.Bytes());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    return pixels;
}

std::string EntryPath(const std::string& folder, const std::string& key) {
    return folder + "/" + key + ".pixels";
}

TEST(PixelCache, AStoredEntryIsFoundWithItsLayoutAndPixels) {
    test::TempDir dir;
    // The folder sits two levels below the temporary folder and does not exist yet; the mode check
    // after Store shows that Store made it.
    const PixelCache cache(dir.File("cache/pictures"));
    const std::vector<uint8_t> pixels = Pixels(kLayout);
    // A missing entry is reported as no value, not as an error.
    EXPECT_FALSE(cache.Find("one"));
    ASSERT_TRUE(cache.Store("one", kLayout, pixels.data()));
    struct stat st {};
    ASSERT_EQ(::stat(cache.Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // the folder is made private

    const std::optional<MappedPixels> found = cache.Find("one");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Layout().width, 7u);
    EXPECT_EQ(found->Layout().height, 5u);
    EXPECT_EQ(found->Layout().bytesPerLine, 32u);
    EXPECT_EQ(found->Layout().format, 4u);
    EXPECT_EQ(found->Layout().pixelRatio, 2.0);
    EXPECT_EQ(std::memcmp(found->Data(), pixels.data(), pixels.size()), 0);

    // The mapping outlives the entry's name and its replacement.
    const std::shared_ptr<const void> kept = found->Keep();
    // This pointer belongs to the first mapping and is read after Store has put a new entry under
    // the same key; it still shows the first pixels, while a fresh Find sees the 0xEE bytes.
    const uint8_t* data = found->Data();
    const std::vector<uint8_t> other(kLayout.Bytes(), 0xEE);
    ASSERT_TRUE(cache.Store("one", kLayout, other.data()));
    EXPECT_EQ(std::memcmp(data, pixels.data(), pixels.size()), 0);
    EXPECT_EQ(cache.Find("one")->Data()[0], 0xEE);
}

// Whatever is not a whole entry of this version is not used: the picture is
// then decoded as if there were no cache.
TEST(PixelCache, DamagedOrForeignEntriesAreNotFound) {
    const std::vector<uint8_t> pixels = Pixels(kLayout);
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> damage;
    };
    // Builds a damage step that overwrites bytes at a fixed offset in the stored entry's file,
    // leaving its size unchanged.
    auto patch = [](off_t at, std::vector<uint8_t> bytes) {
        return [at, bytes](const std::string& path) {
            const int fd = ::open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
        };
    };
    // Each case ruins one stored entry in one way; the patch offsets fall on the header fields the
    // case names, inside the 4096 bytes before the 160 pixel bytes.
    const Case cases[] = {
        {"cut short", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 4096 + 100), 0); }},
        {"one byte too long",
         [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 4096 + 32 * 5 + 1), 0); }},
        {"empty", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }},
        {"another version", patch(7, {'9'})},
        {"a width beyond any picture", patch(8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"rows shorter than a byte a pixel", patch(16, {2, 0, 0, 0})},
        {"no pixel ratio", patch(24, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"a link to another file",
         [](const std::string& path) {
             ASSERT_EQ(::rename(path.c_str(), (path + ".real").c_str()), 0);
             ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
         }},
    };
    // Every case gets its own folder, so one damaged entry cannot affect the next.
    for (const Case& c : cases) {
        test::TempDir dir;
        const PixelCache cache(dir.Path());
        ASSERT_TRUE(cache.Store("entry", kLayout, pixels.data())) << c.what;
        c.damage(EntryPath(dir.Path(), "entry"));
        EXPECT_FALSE(cache.Find("entry")) << c.what;
    }
    // Keys are names in the folder, never paths.
    test::TempDir dir;
    const PixelCache cache(dir.Path());
    // An empty key, keys with a slash or a parent step, a key that only repeats the suffix and one
    // with a space are all refused by both Store and Find.
    for (const char* key : {"", "../entry", "a/b", ".pixels", "a b"}) {
        EXPECT_FALSE(cache.Store(key, kLayout, pixels.data())) << key;
        EXPECT_FALSE(cache.Find(key)) << key;
    }
    // A folder that cannot be made stores nothing.
    const PixelCache blocked(dir.Write("file", "x") + "/pictures");
    EXPECT_FALSE(blocked.Store("entry", kLayout, pixels.data()));
}

TEST(PixelCache, KeepOnlyRemovesOtherEntriesAndWhatADeadWriterLeft) {
    test::TempDir dir;
    const PixelCache cache(dir.Path());
    const std::vector<uint8_t> pixels = Pixels(kLayout);
    for (const char* key : {"kept", "other", "older"})
        ASSERT_TRUE(cache.Store(key, kLayout, pixels.data()));
    // A name with a suffix after .pixels stands for a writer's temporary file that was never
    // renamed into place.
    dir.Write("kept.pixels.Ab12Cd", "half an entry");
    dir.Write("notes.txt", "not ours");
    // Only entries named here survive; files outside the entry naming, like notes.txt, are left
    // alone.
    cache.KeepOnly({"kept"});
    EXPECT_TRUE(cache.Find("kept"));
    EXPECT_FALSE(cache.Find("other"));
    EXPECT_FALSE(cache.Find("older"));
    EXPECT_FALSE(dir.Read("kept.pixels.Ab12Cd"));
    EXPECT_TRUE(dir.Read("notes.txt"));
}

} // namespace
} // namespace velkarn
