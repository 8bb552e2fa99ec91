// CBaseDialog: the skinned dialog every window of the program derives from.
// Its background, outline (from a mask picture) and control places come from
// the window's skin INI file; an empty spot of the window drags it.
//
// Also the placement operations that lay out controls from a skin INI file,
// and the per-window state picture sets (normal, over, down, disabled) that
// image buttons cut their looks from, loaded once per process.
//
// Thread safety: UI thread only.
#pragma once

#include "skin/ini_file.h"
#include "skin/skin_geometry.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace velkarn {

class CPngButton;

// A fatal skin fault ends the process with exit code 0 and no message; tests
// replace the exit to observe it.
using SkinExitFunction = std::function<void(int code)>;
void SetSkinExitFunction(SkinExitFunction exit);
// Says on stderr what is missing ("velkarn: <what>") and ends the process.
void SkinFatalExit(const std::string& what);

// The window region of a mask: non-white pixels are inside.
QRegion RegionFromMask(const QImage& mask);
// The window's picture with every pixel outside the mask's shape transparent
// (the mask's white pixels); a mask smaller than the picture leaves the rest as it is.
// A background handed over (moved in) is changed in place, without a copy.
QImage OutlinedPicture(QImage background, const QImage& mask);

// Whether a skinned window's outline has to be drawn in its own pixels (a
// window with an alpha channel) rather than only cut by its shape. A plain X
// server cuts the window to the shape; a Wayland compositor does not (there
// the shape only limits where input lands), and XWayland's shows the cut
// corners black. An alpha window costs a plain X server a redirected
// off-screen copy of the window, tens of milliseconds before it first shows,
// so it is used only where the shape is not enough.
bool OutlineNeedsAlpha();

// Device pixels per window pixel of the screen the windows are made for
// (2 at 200 %).
qreal SkinPixelRatio();
// "Skins/main_bg.jpg" -> "Skins/main_bg@2x.jpg": the same picture drawn with
// twice the pixels each way, which the skin generator writes beside it.
std::string DoubleSizePicturePath(const std::string& path);
// The pixel size a picture drawn for skinSize takes at skin scale scale on a
// screen of pixel ratio ratio.
QSize SkinPicturePixels(QSize skinSize, double scale, qreal ratio);
// The size a window whose skin picture is skinSize has on this screen (at SkinScale).
QSize ScaledSkinSize(QSize skinSize);
// A decoded picture, drawn with drawnRatio pixels per skin pixel, smoothly
// resized to the skin scale and the screen's pixels and told its pixel ratio,
// so it draws at its (scaled) skin size.
QImage FitSkinPicture(QImage picture, int drawnRatio, double scale, qreal ratio);
// A rectangle of window coordinates in the pixels of a picture of this ratio:
// edges rounded, so neighbouring cuts neither overlap nor leave a gap.
QRect PictureRect(const QRect& rect, qreal ratio);

// The skin scale that fits the main window, whose skin the INI file names, on
// the primary screen's available area (without panels); 1 when it fits or
// cannot be measured.
double SkinScaleForScreen(const std::string& mainIniPath, const std::string& skinFolder);

// Decodes one skin picture file at the skin scale and in the screen's
// pixels (its "@2x" file where there is one and the screen wants it). A
// file that cannot be read or decoded gives an empty picture.
QImage DecodeSkinFile(const std::string& path);

// The window picture and the mask a dialog's skin file names ([SCREEN] Main
// and Mask; the mask defaults to the window picture): as named, and as paths
// in the skin folder (empty when not named).
struct SkinWindowFiles {
    std::string background, mask;
    std::string backgroundPath, maskPath;
};
SkinWindowFiles WindowPictureFiles(const CIniFile& ini, const std::string& skinFolder);

class CBaseDialog : public QDialog {
    Q_OBJECT
public:
    CBaseDialog(QWidget* parent, std::string iniPath, std::string skinFolder);

    // Loads the skin: background, mask, size and window shape. A missing or
    // undecodable picture ends the process (SkinFatalExit). Returns false when it did.
    virtual bool OnInitDialog();
    // Frees the background and mask; the window closes as a dialog does.
    virtual void OnOK();
    virtual void OnCancel();

    const CIniFile& IniFile() const { return m_iniFile; }
    const std::string& IniPath() const { return m_iniPath; }
    const std::string& SkinFolder() const { return m_skinFolder; }
    bool IsSkinning() const { return m_skinning; }
    const QPixmap& Background() const { return m_background; }

protected:
    // The window picture and the mask, decoded here by default; a window
    // that started decoding them earlier hands them over instead.
    virtual QImage SkinPicture(const std::string& path) { return DecodeSkinFile(path); }
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

private:
    QPixmap m_background;
    QRegion m_shape;
    bool m_skinning = false;
    std::string m_iniPath;
    std::string m_skinFolder;
    CIniFile m_iniFile;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Reads a placement from section/key of an INI file ("1,1,1,1" when missing),
// at the skin scale.
SkinBox ReadPlacement(const std::string& ini, const char* section, const std::string& key);

void PlaceControl(QWidget* control, const std::string& ini, const char* section, const std::string& key);
void MoveControl(QWidget* control, const std::string& ini, const char* section, const std::string& key);

// One state picture: the whole window's look in one state, shared by every
// button of the window kind. Null pointers are allowed (a button then draws nothing).
using StatePicture = std::shared_ptr<const QImage>;

void PlaceImageButton(CPngButton* button, const std::string& ini, const char* section, const std::string& key,
                      StatePicture normal, StatePicture over, StatePicture down, StatePicture disabled,
                      StatePicture extra);
void PlaceImageButtonAt(CPngButton* button, const std::string& ini, const char* section,
                        const std::string& key, const char* imageSection, const std::string& imageKey,
                        StatePicture picture);

// Decodes a picture file (JPEG, BMP, PNG). A file that cannot be read gives
// an empty picture that draws nothing; only a failure to create the object
// would be an error, which cannot happen here.
StatePicture LoadStatePicture(const std::string& path);
// The same for a picture kept decoded between starts (KeptSkinPicture):
// shared by its file instead of its bytes, which a kept picture never reads.
StatePicture LoadKeptStatePicture(const std::string& path);

// Picture drawn at 1:1 into a context the size of window plus 100 pixels each way.
StatePicture DrawStatePicture(const StatePicture& picture, QSize window);

// The four state pictures of one window kind (SharedStatePictures keeps them
// for every later opening; DecodeStatePictures hands them over).
struct StatePictureSet {
    std::array<StatePicture, 4> pictures; // normal, over, down, disabled
    bool loaded = false;
    // Index of the first file that did not decode (-1: all did). A set with a
    // bad file is not kept, so the next call tries the files again.
    int undecoded = -1;
};
// The four files decoded now (side by side) into contexts for window.
StatePictureSet DecodeStatePictures(QSize window, const std::array<std::string, 4>& files);
// The set registered under name for these files at this window size; the
// files are decoded only on the first call with all three the same.
StatePictureSet& SharedStatePictures(const std::string& name, QSize window,
                                     const std::array<std::string, 4>& files);
// Number of times picture files were decoded for sets (for tests of reuse).
int StatePictureLoadCount();

} // namespace velkarn
