#include "platform/pixel_cache.h"
#include "qt_app.h"
#include "skin/base_dialog.h"
#include "skin/kept_pictures.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QImage>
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

QStringList Entries() {
    return QDir(QString::fromStdString(KeptPicturesFolder())).entryList(QDir::Files);
}

// Whether the picture's pixels lie in a mapping of a cache entry.
bool MappedFromCache(const QImage& picture) {
    const auto at = reinterpret_cast<uintptr_t>(picture.constBits());
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(KeptPicturesFolder()) == std::string::npos)
            continue;
        const uintptr_t from = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        const uintptr_t to = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
        if (at >= from && at < to)
            return true;
    }
    return false;
}

TEST(KeptPictures, ALaterStartMapsWhatTheFirstDecodedUntilTheFileChanges) {
    test::App();
    test::XdgSandbox sandbox;
    const std::string file = sandbox.Root().File("look.png");
    ASSERT_TRUE(Pattern(1).save(QString::fromStdString(file)));

    // The first start decodes, and writes the entry only when told to.
    const QImage first = KeptSkinPicture(file);
    EXPECT_EQ(first, Pattern(1));
    EXPECT_FALSE(MappedFromCache(first));
    EXPECT_TRUE(Entries().isEmpty());
    StoreKeptPictures();
    EXPECT_EQ(Entries().size(), 1);

    // The next maps the entry: same pixels, nothing decoded.
    const QImage later = KeptSkinPicture(file);
    EXPECT_EQ(later, Pattern(1));
    EXPECT_TRUE(MappedFromCache(later));
    EXPECT_EQ(later.devicePixelRatio(), first.devicePixelRatio());
    {
        // Loaded as a state picture, one object while it is held.
        const StatePicture held = LoadKeptStatePicture(file);
        EXPECT_EQ(LoadKeptStatePicture(file).get(), held.get());
        EXPECT_EQ(*held, Pattern(1));
    }
    StoreKeptPictures();

    // An edited skin is never shown from the old entry; the start that
    // decodes it anew drops the old entry.
    ::usleep(20000); // a modification time of its own on coarse file systems
    ASSERT_TRUE(Pattern(2).save(QString::fromStdString(file)));
    const QImage edited = KeptSkinPicture(file);
    EXPECT_EQ(edited, Pattern(2));
    EXPECT_FALSE(MappedFromCache(edited));
    StoreKeptPictures();
    ASSERT_EQ(Entries().size(), 1);

    // A damaged entry is decoded past.
    const std::string entry = KeptPicturesFolder() + "/" + Entries().front().toStdString();
    ASSERT_EQ(::truncate(entry.c_str(), 5000), 0);
    const QImage past = KeptSkinPicture(file);
    EXPECT_EQ(past, Pattern(2));
    EXPECT_FALSE(MappedFromCache(past));
    StoreKeptPictures();
    EXPECT_TRUE(MappedFromCache(KeptSkinPicture(file)));
    StoreKeptPictures();

    // A file that cannot be read gives an empty picture and keeps nothing.
    EXPECT_TRUE(KeptSkinPicture(sandbox.Root().File("missing.png")).isNull());
    StoreKeptPictures();
    EXPECT_TRUE(Entries().isEmpty());
}

} // namespace
} // namespace velkarn
