#include "platform/pixel_cache.h"
#include "qt_app.h"
#include "skin/base_dialog.h"
#include "skin/kept_pictures.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace velkarn {
namespace {

QImage Pattern(int seed) {
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x + seed) & 0xff, (y * seed) & 0xff, (x ^ y) & 0xff));
    }
    return picture;
}

class KeptPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        UseKeptPictures(m_folder, "test");
        ASSERT_TRUE(Pattern(1).save(QString::fromStdString(m_file)));
    }
    void TearDown() override {
        StoreKeptPictures();
        UseKeptPictures({}, {});
    }

    QStringList Entries() const {
        return QDir(QString::fromStdString(m_folder)).entryList({"*.pixels"}, QDir::Files);
    }
    // Whether the picture's pixels lie in a mapping of a cache entry.
    bool MappedFromCache(const QImage& picture) const {
        const auto at = reinterpret_cast<uintptr_t>(picture.constBits());
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            if (line.find(m_folder) == std::string::npos)
                continue;
            const uintptr_t from = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            const uintptr_t to = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
            if (at >= from && at < to)
                return true;
        }
        return false;
    }

    test::XdgSandbox m_sandbox;
    const std::string m_folder = m_sandbox.Root().File("cache/velkarn/pictures");
    const std::string m_file = m_sandbox.Root().File("look.png");
};

TEST_F(KeptPicturesTest, ALaterStartMapsWhatTheFirstDecodedUntilTheFileChanges) {
    // The first start decodes, and writes the entry only when told to.
    const QImage first = KeptSkinPicture(m_file);
    EXPECT_EQ(first, Pattern(1));
    EXPECT_FALSE(MappedFromCache(first));
    EXPECT_TRUE(Entries().isEmpty());
    KeptPicturesSummary summary = StoreKeptPictures();
    EXPECT_EQ(summary.mapped, 0);
    EXPECT_EQ(summary.written, 1);
    EXPECT_EQ(Entries().size(), 1);

    // The next maps the entry: same pixels, nothing decoded.
    const QImage later = KeptSkinPicture(m_file);
    EXPECT_EQ(later, Pattern(1));
    EXPECT_TRUE(MappedFromCache(later));
    EXPECT_EQ(later.devicePixelRatio(), first.devicePixelRatio());
    {
        // Loaded as a state picture, one object while it is held.
        const StatePicture held = LoadKeptStatePicture(m_file);
        EXPECT_EQ(LoadKeptStatePicture(m_file).get(), held.get());
        EXPECT_EQ(*held, Pattern(1));
    }
    // Changing a mapped picture changes a copy, never the entry.
    QImage changed = later;
    changed.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter(&changed).fillRect(changed.rect(), Qt::red);
    summary = StoreKeptPictures();
    EXPECT_EQ(summary.mapped, 2);
    EXPECT_EQ(summary.written, 0);
    EXPECT_EQ(KeptSkinPicture(m_file), Pattern(1));
    StoreKeptPictures();

    // An edited skin is never shown from the old entry; the start that
    // decodes it anew drops the old entry.
    ::usleep(20000); // a modification time of its own on coarse file systems
    ASSERT_TRUE(Pattern(2).save(QString::fromStdString(m_file)));
    const QImage edited = KeptSkinPicture(m_file);
    EXPECT_EQ(edited, Pattern(2));
    EXPECT_FALSE(MappedFromCache(edited));
    StoreKeptPictures();
    ASSERT_EQ(Entries().size(), 1);

    // A damaged entry is decoded past.
    const std::string entry = m_folder + "/" + Entries().front().toStdString();
    ASSERT_EQ(::truncate(entry.c_str(), 5000), 0);
    const QImage past = KeptSkinPicture(m_file);
    EXPECT_EQ(past, Pattern(2));
    EXPECT_FALSE(MappedFromCache(past));
    StoreKeptPictures();
    EXPECT_TRUE(MappedFromCache(KeptSkinPicture(m_file)));
    StoreKeptPictures();

    // A file that is not there gives an empty picture and keeps nothing.
    EXPECT_TRUE(KeptSkinPicture(m_sandbox.Root().File("missing.png")).isNull());
    EXPECT_EQ(StoreKeptPictures().written, 0);
    EXPECT_EQ(Entries().size(), 1);
}

// Whole entries whose pixels Qt could not use as they say: each is decoded
// past, never handed to Qt.
TEST_F(KeptPicturesTest, EntriesQtCannotTakeAreDecodedPast) {
    const std::string key = KeptPictureKey(m_file);
    ASSERT_FALSE(key.empty());
    const PixelCache cache(m_folder);
    const std::vector<uint8_t> pixels(300 * 200 * 4, 0x55);
    struct Case {
        const char* what;
        PixelLayout layout;
    };
    const Case cases[] = {
        {"no format", {300, 200, 1200, QImage::Format_Invalid, 1.0}},
        {"a format with a colour table", {300, 200, 1200, QImage::Format_Indexed8, 1.0}},
        {"one bit a pixel", {300, 200, 1200, QImage::Format_Mono, 1.0}},
        {"a format Qt does not have", {300, 200, 1200, 0xFFFFFFFFu, 1.0}},
        {"rows too short for their pixels", {300, 200, 300, QImage::Format_RGB32, 1.0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(cache.Store(key, c.layout, pixels.data())) << c.what;
        const QImage picture = KeptSkinPicture(m_file);
        EXPECT_EQ(picture, Pattern(1)) << c.what;
        EXPECT_FALSE(MappedFromCache(picture)) << c.what;
        StoreKeptPictures(); // the sound entry, written over the next case
    }
    // Nothing is kept while no folder is given.
    UseKeptPictures({}, {});
    ASSERT_EQ(::unlink((m_folder + "/" + key + ".pixels").c_str()), 0);
    EXPECT_EQ(KeptSkinPicture(m_file), Pattern(1));
    StoreKeptPictures();
    EXPECT_TRUE(Entries().isEmpty());
}

} // namespace
} // namespace velkarn
