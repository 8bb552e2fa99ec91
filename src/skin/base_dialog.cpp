#include "skin/base_dialog.h"

#include "platform/start_heap.h"
#include "skin/kept_pictures.h"
#include "skin/png_button.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <tuple>
#include <unistd.h>
#include <xcb/xcb.h>

namespace velkarn {
namespace {

SkinExitFunction& ExitFunction() {
    static SkinExitFunction exit = [](int code) { std::_Exit(code); };
    return exit;
}

std::atomic<int>& LoadCount() {
    static std::atomic<int> count{0};
    return count;
}

QByteArray ReadBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes a skin picture is decoded from: its file, and where the screen
// has more pixels than the skin (150 %, 200 %) its "@2x" file too. The
// program names its pictures by file, so Qt never picks an "@2x" file by
// itself.
struct PictureBytes {
    QByteArray once;
    QByteArray twice;
};

PictureBytes ReadPictureBytes(const std::string& path) {
    PictureBytes bytes{ReadBytes(path), {}};
    if (SkinScale() * SkinPixelRatio() > 1.0)
        bytes.twice = ReadBytes(DoubleSizePicturePath(path));
    return bytes;
}

// Window-sized pictures (about 4 MB each at 100 %) are decoded into memory
// the kernel fills in one call, in 2 MB pages where it can: about a thousand
// page faults each otherwise, which on some machines is most of what
// decoding the main window's looks costs at start. Smaller pictures, and a
// machine that gives no such memory, take Qt's own allocation.
constexpr size_t kLargePage = size_t{2} << 20;

struct LargeBuffer {
    void* base = nullptr;
    size_t length = 0;
};

void FreeLargeBuffer(void* info) {
    auto* buffer = static_cast<LargeBuffer*>(info);
    ::munmap(buffer->base, buffer->length);
    delete buffer;
}

QImage LargePageImage(QSize size, QImage::Format format) {
    const qsizetype bytesPerLine = qsizetype{size.width()} * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(size.height());
    if (bytes < kLargePage)
        return {};
    // Only the picture's own pages: the kernel backs the whole 2 MB runs with
    // large pages and the rest with small ones, so a picture kept for the
    // life of the window (its background) holds no unused part of a large page.
    const auto smallPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t rounded = (bytes + smallPage - 1) / smallPage * smallPage;
    // Over-reserved by one large page, so an aligned run of the right length fits.
    const size_t reserved = rounded + kLargePage;
    void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const size_t tail = start + reserved - (aligned + rounded); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    auto* buffer = new LargeBuffer{reinterpret_cast<void*>(aligned), rounded};
    // Filled in one call: a large page taken by a fault, one at a time, costs
    // some machines milliseconds each.
    FillPages(buffer->base, rounded);
    QImage image(static_cast<uchar*>(buffer->base), size.width(), size.height(), bytesPerLine, format,
                 FreeLargeBuffer, buffer);
    if (image.isNull())
        FreeLargeBuffer(buffer);
    return image;
}

QImage DecodeBytes(const QByteArray& bytes) {
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    const QImage::Format format = reader.imageFormat();
    QImage image;
    // The decoder writes into a picture of the size and format it would make itself.
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)
        image = LargePageImage(reader.size(), format);
    if (!reader.read(&image))
        return {};
    return image;
}

// Every skin picture is decoded here, so every window gets it at the skin
// scale and in the screen's pixels: the "@2x" picture where there is one,
// told its pixel ratio so that it is drawn at its skin size, sharp.
QImage DecodePicture(const PictureBytes& bytes) {
    const double scale = SkinScale();
    const qreal ratio = SkinPixelRatio();
    if (!bytes.twice.isEmpty()) {
        if (QImage twice = DecodeBytes(bytes.twice); !twice.isNull())
            return FitSkinPicture(std::move(twice), 2, scale, ratio);
    }
    return FitSkinPicture(DecodeBytes(bytes.once), 1, scale, ratio);
}

} // namespace

QImage DecodeSkinFile(const std::string& path) {
    return DecodePicture(ReadPictureBytes(path));
}

SkinWindowFiles WindowPictureFiles(const CIniFile& ini, const std::string& skinFolder) {
    const std::string main = ini.GetString("SCREEN", "Main").value_or(std::string());
    const std::string mask = ini.GetString("SCREEN", "Mask", main).value_or(main);
    return {main, mask, main.empty() ? std::string() : skinFolder + main,
            mask.empty() ? std::string() : skinFolder + mask};
}

qreal SkinPixelRatio() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

std::string DoubleSizePicturePath(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "@2x";
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

QSize SkinPicturePixels(QSize skinSize, double scale, qreal ratio) {
    return {static_cast<int>(std::lround(skinSize.width() * scale * ratio)),
            static_cast<int>(std::lround(skinSize.height() * scale * ratio))};
}

QSize ScaledSkinSize(QSize skinSize) {
    const qreal ratio = SkinPixelRatio();
    return (QSizeF(SkinPicturePixels(skinSize, SkinScale(), ratio)) / ratio).toSize();
}

QImage FitSkinPicture(QImage picture, int drawnRatio, double scale, qreal ratio) {
    if (picture.isNull())
        return picture;
    const QSize skinSize = picture.size() / std::max(drawnRatio, 1);
    const QSize pixels = SkinPicturePixels(skinSize, scale, ratio);
    if (pixels != picture.size() && !pixels.isEmpty()) {
        const QImage::Format format = picture.format();
        picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Buttons draw an opaque picture without the window under it; keep it opaque.
        if (picture.format() != format && format == QImage::Format_RGB32)
            picture = picture.convertToFormat(format);
    }
    picture.setDevicePixelRatio(ratio);
    return picture;
}

double SkinScaleForScreen(const std::string& mainIniPath, const std::string& skinFolder) {
    // Decided once, from the primary screen, where the main window opens: a
    // window is made from pictures decoded once per process, so changing the
    // scale when it moves to another screen would mean decoding the whole
    // skin again. The main window is the largest; a dialog that fits beside
    // it needs no scale of its own.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const std::string main = CIniFile(mainIniPath).GetString("SCREEN", "Main").value_or(std::string());
    const QSize window =
        main.empty() ? QSize() : QImageReader(QString::fromStdString(skinFolder + main)).size();
    const QRect available = screen->availableGeometry();
    return ChooseSkinScale(available.width(), available.height(), window.width(), window.height());
}

QRect PictureRect(const QRect& rect, qreal ratio) {
    if (ratio == 1.0)
        return rect;
    auto at = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    return QRect(QPoint(at(rect.x()), at(rect.y())),
                 QPoint(at(rect.x() + rect.width()) - 1, at(rect.y() + rect.height()) - 1));
}

void SetSkinExitFunction(SkinExitFunction exit) {
    ExitFunction() = exit ? std::move(exit) : SkinExitFunction([](int code) { std::_Exit(code); });
}

void SkinFatalExit(const std::string& what) {
    std::fprintf(stderr, "velkarn: %s\n", what.c_str());
    std::fflush(stderr);
    ExitFunction()(0);
}

QRegion RegionFromMask(const QImage& mask) {
    const QImage image = mask.convertToFormat(QImage::Format_RGB32);
    const uchar* const bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    const auto batches = MaskRunBatches(image.width(), image.height(), [bits, stride](int x, int y) {
        return (reinterpret_cast<const QRgb*>(bits + y * stride)[x] & 0xFFFFFFu) == 0xFFFFFFu;
    });
    QRegion region;
    for (const auto& batch : batches) {
        QList<QRect> rects;
        rects.reserve(static_cast<qsizetype>(batch.size()));
        for (const SkinBox& box : batch) {
            rects.append(QRect(box.x, box.y, box.w, box.h));
        }
        QRegion part;
        part.setRects(rects.constData(), static_cast<int>(rects.size()));
        region = region.united(part);
    }
    return region;
}

QImage OutlinedPicture(QImage background, const QImage& mask) {
    QImage picture = std::move(background);
    // The decoded picture is opaque RGB32, marked premultiplied ARGB: in its
    // own memory when nothing else shares it and Qt allocated it; a picture
    // over other memory (a decode buffer, a kept picture's read-only
    // mapping) is converted into new memory, the original left as it was.
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    const QImage outline = mask.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(picture.width(), outline.width());
    const int h = std::min(picture.height(), outline.height());
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(outline.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if ((in[x] & 0xFFFFFFu) == 0xFFFFFFu)
                out[x] = 0;
        }
    }
    return picture;
}

bool OutlineNeedsAlpha() {
    static const bool needed = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return true;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return true;
        // XWayland names its outputs XWAYLAND0, XWAYLAND1, ...; newer ones
        // also offer an extension of that name.
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->name().startsWith(QLatin1String("XWAYLAND")))
                return true;
        }
        xcb_connection_t* connection = x11->connection();
        static constexpr char kXWayland[] = "XWAYLAND";
        const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof kXWayland - 1, kXWayland), nullptr),
            &std::free);
        return !reply || reply->present != 0;
    }();
    return needed;
}

CBaseDialog::CBaseDialog(QWidget* parent, std::string iniPath, std::string skinFolder)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_iniPath(std::move(iniPath)),
      m_skinFolder(std::move(skinFolder)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (OutlineNeedsAlpha())
        setAttribute(Qt::WA_TranslucentBackground);
}

bool CBaseDialog::OnInitDialog() {
    m_skinning = true;
    m_iniFile.SetPath(m_iniPath);
    const SkinWindowFiles files = WindowPictureFiles(m_iniFile, m_skinFolder);
    const std::string& main = files.background;
    const std::string& maskName = files.mask;
    QImage background = main.empty() ? QImage() : SkinPicture(files.backgroundPath);
    const QImage mask = maskName.empty() ? QImage() : SkinPicture(files.maskPath);
    if (background.isNull() || mask.isNull()) {
        m_skinning = false;
        if (main.empty())
            SkinFatalExit("the skin file " + m_iniPath + " names no window picture (SCREEN Main)");
        else
            SkinFatalExit("cannot load the skin picture " + m_skinFolder +
                          (background.isNull() ? main : maskName) + " named by " + m_iniPath);
        return false;
    }
    const QSize size = background.deviceIndependentSize().toSize();
    setFixedSize(size);
    // The window system takes the shape in window coordinates, not in the
    // picture's pixels.
    const QRegion region = RegionFromMask(
        mask.size() == size ? mask : mask.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // The decoded background becomes the window's picture without copies:
    // a window-sized picture copied twice was a good part of opening it.
    m_background = QPixmap::fromImage(testAttribute(Qt::WA_TranslucentBackground)
                                          ? OutlinedPicture(std::move(background), mask)
                                          : std::move(background));
    // The shape goes to the window system only. As a widget mask Qt would
    // also clip every child's repaint against it, translating and
    // intersecting this many-rectangle region for each key button the
    // lighting preview recolours; outside the shape nothing shows anyway.
    m_shape = region;
    if (!m_shape.isEmpty()) {
        create();
        windowHandle()->setMask(m_shape);
    }
    m_skinning = false;
    return true;
}

void CBaseDialog::OnOK() {
    m_background = QPixmap();
    QDialog::accept();
}

void CBaseDialog::OnCancel() {
    m_background = QPixmap();
    QDialog::reject();
}

void CBaseDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_background.isNull())
        return;
    // Only the parts asked for: a whole-window draw clipped down to a few key
    // buttons still hands the full picture to the raster engine, which splits
    // it over worker threads every time (the lighting preview repaints keys
    // 20 times a second). Copied as it is, transparent corners included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal ratio = m_background.devicePixelRatio();
    for (const QRect& part : event->region())
        painter.drawPixmap(part, m_background, PictureRect(part, ratio));
}

void CBaseDialog::showEvent(QShowEvent* event) {
    // Once more on every show: the main window changes its window type when
    // it goes to the tray and comes back, which may give it a new native
    // window without the shape.
    if (!m_shape.isEmpty() && windowHandle())
        windowHandle()->setMask(m_shape);
    QDialog::showEvent(event);
}

void CBaseDialog::mousePressEvent(QMouseEvent* event) {
    // Only presses on the dialog's own surface reach here: child controls take theirs.
    if (event->button() == Qt::LeftButton) {
        if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) {
            return;
        }
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
    }
    QDialog::mouseMoveEvent(event);
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

SkinBox ReadPlacement(const std::string& ini, const char* section, const std::string& key) {
    CIniFile file(ini);
    return ScalePlacement(ParsePlacement(file.GetString(section, key, "1,1,1,1,x").value_or("1,1,1,1,x")),
                          SkinScale());
}

void PlaceControl(QWidget* control, const std::string& ini, const char* section, const std::string& key) {
    const SkinBox box = ReadPlacement(ini, section, key);
    control->setGeometry(box.x, box.y, box.w, box.h);
}

void MoveControl(QWidget* control, const std::string& ini, const char* section, const std::string& key) {
    const SkinBox box = ReadPlacement(ini, section, key);
    control->move(box.x, box.y);
    control->update();
}

void PlaceImageButton(CPngButton* button, const std::string& ini, const char* section, const std::string& key,
                      StatePicture normal, StatePicture over, StatePicture down, StatePicture disabled,
                      StatePicture extra) {
    const SkinBox box = ReadPlacement(ini, section, key);
    button->setGeometry(box.x, box.y, box.w, box.h);
    button->SetLooks(box.x, box.y, std::move(normal), std::move(over), std::move(down), std::move(disabled),
                     std::move(extra), false);
    if (IsMissingPlacement(box)) {
        button->setEnabled(false);
    }
}

void PlaceImageButtonAt(CPngButton* button, const std::string& ini, const char* section,
                        const std::string& key, const char* imageSection, const std::string& imageKey,
                        StatePicture picture) {
    const SkinBox box = ReadPlacement(ini, section, key);
    button->setGeometry(box.x, box.y, box.w, box.h);
    const SkinBox origin = ReadPlacement(ini, imageSection, imageKey);
    button->SetLooks(origin.x, origin.y, picture, picture, picture, picture, picture, false);
}

namespace {

// One decoded picture per key while any user holds it.
StatePicture SharedPicture(const std::string& key, const std::function<QImage()>& decode) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<const QImage>> decoded;
    {
        std::lock_guard lock(mutex);
        if (auto it = decoded.find(key); it != decoded.end()) {
            if (StatePicture shared = it->second.lock())
                return shared;
        }
    }
    auto picture = std::make_shared<const QImage>(decode());
    if (picture->isNull())
        return picture;
    std::lock_guard lock(mutex);
    std::weak_ptr<const QImage>& slot = decoded[key];
    // Another thread may have decoded the same picture meanwhile: one copy stays.
    if (StatePicture other = slot.lock())
        return other;
    slot = picture;
    return picture;
}

} // namespace

StatePicture LoadStatePicture(const std::string& path) {
    ++LoadCount();
    // Skins repeat pictures under several names (the assignment dialog's five
    // sets are one picture per state), and each decoded copy of a
    // window-sized picture costs megabytes for as long as the window kind
    // lives: files with the same bytes, read at the same scale, share one
    // decoded picture while any user holds it.
    // The bytes are read once: hashed here, decoded from below.
    const PictureBytes bytes = ReadPictureBytes(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(bytes.once.size()) + ':');
    hash.addData(bytes.once);
    hash.addData(bytes.twice);
    hash.addData(QByteArray::number(SkinScale(), 'g', 17) + '/' +
                 QByteArray::number(SkinPixelRatio(), 'g', 17));
    return SharedPicture("bytes:" + hash.result().toStdString(), [&bytes] { return DecodePicture(bytes); });
}

StatePicture LoadKeptStatePicture(const std::string& path) {
    ++LoadCount();
    // Shared by file: a kept picture is found without reading its file.
    return SharedPicture("kept:" + KeptPictureKey(path), [&path] { return KeptSkinPicture(path); });
}

StatePicture DrawStatePicture(const StatePicture& picture, QSize window) {
    // In the picture's own pixels: a window at 200 % has twice as many.
    const qreal ratio = picture && !picture->isNull() ? picture->devicePixelRatio() : SkinPixelRatio();
    const QSize pixels = (QSizeF(window + QSize(100, 100)) * ratio).toSize();
    // A skin picture made for the window already is the context: no copy.
    if (picture && picture->size() == pixels && picture->format() == QImage::Format_RGB32)
        return picture;
    auto context = std::make_shared<QImage>(pixels, QImage::Format_RGB32);
    context->setDevicePixelRatio(ratio);
    context->fill(Qt::black);
    if (picture && !picture->isNull()) {
        QPainter painter(context.get());
        painter.drawImage(0, 0, *picture);
    }
    return context;
}

StatePictureSet DecodeStatePictures(QSize window, const std::array<std::string, 4>& files) {
    StatePictureSet set;
    set.undecoded = -1;
    // The four looks decode side by side: decoding is most of a window's
    // start, and QImage decoding and drawing need no GUI thread.
    auto load = [&files, window](size_t i) {
        const StatePicture decoded = LoadStatePicture(files[i]);
        return std::pair{!decoded->isNull(), DrawStatePicture(decoded, window)};
    };
    std::array<std::future<std::pair<bool, StatePicture>>, 4> others;
    for (size_t i = 1; i < files.size(); ++i)
        others[i] = std::async(std::launch::async, load, i);
    std::array<std::pair<bool, StatePicture>, 4> results;
    results[0] = load(0);
    for (size_t i = 1; i < files.size(); ++i)
        results[i] = others[i].get();
    for (size_t i = 0; i < files.size(); ++i) {
        if (!results[i].first && set.undecoded < 0)
            set.undecoded = static_cast<int>(i);
        set.pictures[i] = results[i].second;
    }
    set.loaded = set.undecoded < 0;
    return set;
}

StatePictureSet& SharedStatePictures(const std::string& name, QSize window,
                                     const std::array<std::string, 4>& files) {
    // Keyed by everything the pictures come from: the same kind of window cut
    // from another skin folder, or at another size, gets pictures of its own.
    using Key = std::tuple<std::string, std::array<std::string, 4>, int, int>;
    static std::map<Key, StatePictureSet> sets;
    StatePictureSet& set = sets[Key(name, files, window.width(), window.height())];
    if (!set.loaded)
        set = DecodeStatePictures(window, files);
    return set;
}

int StatePictureLoadCount() {
    return LoadCount().load();
}

} // namespace velkarn
