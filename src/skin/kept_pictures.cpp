#include "skin/kept_pictures.h"

#include "platform/paths.h"
#include "platform/pixel_cache.h"
#include "skin/base_dialog.h"
#include "skin/skin_geometry.h"

#include <QCryptographicHash>
#include <QPixelFormat>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace velkarn {
namespace {

struct Kept {
    std::mutex mutex;
    std::set<std::string> used;
    std::vector<std::pair<std::string, QImage>> pending;
};

Kept& TheKept() {
    static Kept kept;
    return kept;
}

void AppendFile(std::string& text, const std::string& path) {
    struct stat st {};
    text += path;
    if (::stat(path.c_str(), &st) != 0) {
        text += " -\n";
        return;
    }
    text += ' ' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
            std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
            std::to_string(st.st_mtim.tv_nsec) + '\n';
}

// Formats whose pixels are the whole picture: no colour table to keep.
bool PlainFormat(QImage::Format format) {
    return format > QImage::Format_Indexed8 && format < QImage::NImageFormats;
}

void ReleaseMapping(void* hold) {
    delete static_cast<std::shared_ptr<const void>*>(hold);
}

QImage FromMapped(const MappedPixels& mapped) {
    const PixelLayout& layout = mapped.Layout();
    const auto format = static_cast<QImage::Format>(layout.format);
    if (!PlainFormat(format))
        return {};
    const uint64_t rowBits = uint64_t{layout.width} * QImage::toPixelFormat(format).bitsPerPixel();
    if (layout.bytesPerLine < (rowBits + 7) / 8)
        return {};
    auto* hold = new std::shared_ptr<const void>(mapped.Keep());
    // Read-only pixels: anything that would change them works on a copy.
    QImage image(mapped.Data(), static_cast<int>(layout.width), static_cast<int>(layout.height),
                 static_cast<qsizetype>(layout.bytesPerLine), format, ReleaseMapping, hold);
    if (image.isNull()) {
        ReleaseMapping(hold);
        return {};
    }
    image.setDevicePixelRatio(layout.pixelRatio);
    return image;
}

} // namespace

std::string KeptPicturesFolder() {
    return JoinPath(UserCacheFolder(), "velkarn/pictures");
}

std::string KeptPictureKey(const std::string& path) {
    const double scale = SkinScale();
    const qreal ratio = SkinPixelRatio();
    std::string text = "kept picture 1\n";
    AppendFile(text, path);
    // The "@2x" file counts only where DecodeSkinFile reads it.
    if (scale * ratio > 1.0)
        AppendFile(text, DoubleSizePicturePath(path));
    text += QByteArray::number(scale, 'g', 17).toStdString() + ' ' +
            QByteArray::number(ratio, 'g', 17).toStdString() + ' ' + qVersion() + '\n';
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .left(40)
        .toStdString();
}

QImage KeptSkinPicture(const std::string& path) {
    const std::string key = KeptPictureKey(path);
    Kept& kept = TheKept();
    {
        std::lock_guard lock(kept.mutex);
        kept.used.insert(key);
    }
    if (const std::optional<MappedPixels> mapped = PixelCache(KeptPicturesFolder()).Find(key)) {
        if (QImage image = FromMapped(*mapped); !image.isNull())
            return image;
    }
    QImage image = DecodeSkinFile(path);
    if (!image.isNull() && PlainFormat(image.format())) {
        std::lock_guard lock(kept.mutex);
        kept.pending.emplace_back(key, image);
    }
    return image;
}

void StoreKeptPictures() {
    Kept& kept = TheKept();
    std::vector<std::pair<std::string, QImage>> pending;
    std::set<std::string> used;
    {
        std::lock_guard lock(kept.mutex);
        pending.swap(kept.pending);
        used.swap(kept.used);
    }
    if (used.empty())
        return;
    const PixelCache cache(KeptPicturesFolder());
    for (const auto& [key, image] : pending) {
        const PixelLayout layout{static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()),
                                 static_cast<uint32_t>(image.bytesPerLine()),
                                 static_cast<uint32_t>(image.format()), image.devicePixelRatio()};
        cache.Store(key, layout, image.constBits());
    }
    cache.KeepOnly(used);
}

} // namespace velkarn
