#include "skin/base_dialog.h"

#include "skin/png_button.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <tuple>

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

QImage DecodeFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImage image;
    image.loadFromData(file.readAll());
    return image;
}

} // namespace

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
    const auto batches = MaskRunBatches(image.width(), image.height(), [&image](int x, int y) {
        return (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & 0xFFFFFFu) == 0xFFFFFFu;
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

QImage OutlinedPicture(const QImage& background, const QImage& mask) {
    QImage picture = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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

CBaseDialog::CBaseDialog(QWidget* parent, std::string iniPath, std::string skinFolder)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_iniPath(std::move(iniPath)),
      m_skinFolder(std::move(skinFolder)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The outline is drawn, not only cut: Wayland has no window shape (a
    // mask there only limits where input lands) and XWayland shows a cut
    // window's corners black, so what lies outside the outline is painted
    // transparent for the compositor to show what is behind.
    setAttribute(Qt::WA_TranslucentBackground);
}

bool CBaseDialog::OnInitDialog() {
    m_skinning = true;
    m_iniFile.SetPath(m_iniPath);
    const std::string main = m_iniFile.GetString("SCREEN", "Main").value_or(std::string());
    const std::string maskName = m_iniFile.GetString("SCREEN", "Mask", main).value_or(main);
    const QImage background = main.empty() ? QImage() : DecodeFile(m_skinFolder + main);
    const QImage mask = maskName.empty() ? QImage() : DecodeFile(m_skinFolder + maskName);
    if (background.isNull() || mask.isNull()) {
        m_skinning = false;
        if (main.empty())
            SkinFatalExit("the skin file " + m_iniPath + " names no window picture (SCREEN Main)");
        else
            SkinFatalExit("cannot load the skin picture " + m_skinFolder +
                          (background.isNull() ? main : maskName) + " named by " + m_iniPath);
        return false;
    }
    m_background = QPixmap::fromImage(OutlinedPicture(background, mask));
    setFixedSize(background.size());
    const QRegion region = RegionFromMask(mask);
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
    for (const QRect& part : event->region())
        painter.drawPixmap(part, m_background, part);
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
    return ParsePlacement(file.GetString(section, key, "1,1,1,1,x").value_or("1,1,1,1,x"));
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

StatePicture LoadStatePicture(const std::string& path) {
    ++LoadCount();
    return std::make_shared<const QImage>(DecodeFile(path));
}

StatePicture DrawStatePicture(const StatePicture& picture, QSize window) {
    // A skin picture made for the window already is the context: no copy.
    if (picture && picture->size() == window + QSize(100, 100) && picture->format() == QImage::Format_RGB32)
        return picture;
    auto context =
        std::make_shared<QImage>(window.width() + 100, window.height() + 100, QImage::Format_RGB32);
    context->fill(Qt::black);
    if (picture && !picture->isNull()) {
        QPainter painter(context.get());
        painter.drawImage(0, 0, *picture);
    }
    return context;
}

StatePictureSet& SharedStatePictures(const std::string& name, QSize window,
                                     const std::array<std::string, 4>& files) {
    // Keyed by everything the pictures come from: the same kind of window cut
    // from another skin folder, or at another size, gets pictures of its own.
    using Key = std::tuple<std::string, std::array<std::string, 4>, int, int>;
    static std::map<Key, StatePictureSet> sets;
    StatePictureSet& set = sets[Key(name, files, window.width(), window.height())];
    if (!set.loaded) {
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
    }
    return set;
}

int StatePictureLoadCount() {
    return LoadCount().load();
}

} // namespace velkarn
