/*
 * Keeps decoded skin pictures on disk between starts. UseKeptPictures names the folder and the
 * program version. KeptSkinPicture builds a key from the file's identity and the drawing settings,
 * maps the stored pixels when the cache has them, and otherwise decodes the file and queues the
 * picture. StoreKeptPictures later writes the queue and hands the cache the keys asked for since
 * the last store. All shared state lives in one Kept object guarded by its mutex.
 */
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
    std::string folder;
    std::string programVersion;
    // Keys asked for since the last store, whether or not the cache had them.
    std::set<std::string> used;
    std::vector<std::pair<std::string, QImage>> pending;
    int mapped = 0;
};

Kept& TheKept() {
    static Kept kept;
    return kept;
}

std::string Folder() {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    return kept.folder;
}

// False when the file is not there: a picture is kept only under the name
// of a file that exists.
bool AppendFile(std::string& text, const std::string& path) {
    // Device, inode, size, and change and modification times to the nanosecond identify the file,
    // so an edited or replaced file gives a different key.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    for (const auto value :
         {uint64_t{st.st_dev}, uint64_t{st.st_ino}, static_cast<uint64_t>(st.st_size),
          static_cast<uint64_t>(st.st_mtim.tv_sec), static_cast<uint64_t>(st.st_mtim.tv_nsec),
          static_cast<uint64_t>(st.st_ctim.tv_sec), static_cast<uint64_t>(st.st_ctim.tv_nsec)})
        text += std::to_string(value) + ' ';
    text += path + '\n';
    return true;
}

// Formats whose pixels are the whole picture: no colour table to keep.
bool PlainFormat(uint32_t format) {
    // Rejects the invalid format, the one-bit formats and Indexed8, which come first in the enum,
    // and any value at or beyond NImageFormats.
    return format > QImage::Format_Indexed8 && format < QImage::NImageFormats;
}

void ReleaseMapping(void* hold) {
    delete static_cast<std::shared_ptr<const void>*>(hold);
}

QImage FromMapped(const MappedPixels& mapped) {
    const PixelLayout& layout = mapped.Layout();
    if (!PlainFormat(layout.format))
        return {};
    const auto format = static_cast<QImage::Format>(layout.format);
    // A row's bits are rounded up to whole bytes: width 100 at 32 bits per pixel needs 400 bytes,
    // so a line of 399 is refused.
    const uint64_t rowBits = uint64_t{layout.width} * QImage::toPixelFormat(format).bitsPerPixel();
    if (layout.bytesPerLine < (rowBits + 7) / 8)
        return {};
    // A heap copy of the mapping's hold travels with the image; ReleaseMapping deletes it when the
    // last QImage sharing these pixels goes, which keeps the mapping alive until then.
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

void UseKeptPictures(const std::string& folder, const std::string& programVersion) {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    // Only an absolute folder is kept; anything else stores an empty folder, which turns keeping
    // off.
    kept.folder = !folder.empty() && folder.front() == '/' ? folder : std::string();
    kept.programVersion = programVersion;
}

std::string DefaultKeptPicturesFolder() {
    const std::string cache = UserCacheFolder();
    return !cache.empty() && cache.front() == '/' ? JoinPath(cache, "velkarn/pictures") : std::string();
}

std::string KeptPictureKey(const std::string& path) {
    const double scale = SkinScale();
    const qreal ratio = SkinPixelRatio();
    std::string text = "kept picture 2\n";
    {
        Kept& kept = TheKept();
        std::lock_guard lock(kept.mutex);
        text += kept.programVersion + '\n';
    }
    if (!AppendFile(text, path))
        return {};
    // The "@2x" file counts only where DecodeSkinFile reads it.
    if (scale * ratio > 1.0 && !AppendFile(text, DoubleSizePicturePath(path)))
        text += "no double size\n";
    // Scale and ratio are written with 17 significant digits, so any change in either gives a new
    // key; the Qt version is part of it too.
    text += QByteArray::number(scale, 'g', 17).toStdString() + ' ' +
            QByteArray::number(ratio, 'g', 17).toStdString() + ' ' + qVersion() + '\n';
    // The key is the first 40 hex digits of the SHA-256 of this text; a missing picture file has
    // already given an empty key above.
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .left(40)
        .toStdString();
}

QImage KeptSkinPicture(const std::string& path) {
    const std::string folder = Folder();
    const std::string key = folder.empty() ? std::string() : KeptPictureKey(path);
    if (key.empty())
        return DecodeSkinFile(path);
    Kept& kept = TheKept();
    {
        std::lock_guard lock(kept.mutex);
        // Recorded before the lookup, so a key served from the cache and one decoded afresh are
        // both passed to KeepOnly at the next store.
        kept.used.insert(key);
    }
    if (const std::optional<MappedPixels> mapped = PixelCache(folder).Find(key)) {
        if (QImage image = FromMapped(*mapped); !image.isNull()) {
            std::lock_guard lock(kept.mutex);
            ++kept.mapped;
            return image;
        }
    }
    QImage image = DecodeSkinFile(path);
    // Kept only under the name of what was decoded: a file replaced while it
    // was read is decoded again next time.
    if (!image.isNull() && PlainFormat(image.format()) && KeptPictureKey(path) == key) {
        std::lock_guard lock(kept.mutex);
        kept.pending.emplace_back(key, image);
    }
    return image;
}

KeptPicturesSummary StoreKeptPictures() {
    Kept& kept = TheKept();
    std::vector<std::pair<std::string, QImage>> pending;
    std::set<std::string> used;
    KeptPicturesSummary summary;
    std::string folder;
    {
        std::lock_guard lock(kept.mutex);
        // The queue, the used keys and the count are swapped out under the lock, so the slow
        // writes run without holding it and later requests start fresh.
        pending.swap(kept.pending);
        used.swap(kept.used);
        summary.mapped = std::exchange(kept.mapped, 0);
        folder = kept.folder;
    }
    // With no key asked for or no folder, the queued pictures are dropped and the cache folder is
    // left untouched.
    if (used.empty() || folder.empty())
        return summary;
    const PixelCache cache(folder);
    for (const auto& [key, image] : pending) {
        const PixelLayout layout{static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()),
                                 static_cast<uint32_t>(image.bytesPerLine()),
                                 static_cast<uint32_t>(image.format()), image.devicePixelRatio()};
        if (cache.Store(key, layout, image.constBits()))
            ++summary.written;
    }
    cache.KeepOnly(used);
    return summary;
}

} // namespace velkarn
