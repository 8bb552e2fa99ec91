// The main window's pictures from the skin folder: the four looks of the
// drawn keyboard (normal, over, down, disabled), the arrow picture, the
// colour marks and the optional assigned look, cut to the window's size.
//
// Thread safety: UI thread only (the pictures are shared between windows of
// the same size).
#pragma once

#include "skin/base_dialog.h"
#include "ui/main/keyboard_view.h"

#include <QSize>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velkarn {

// Fills pictures and arrow. A picture that is missing or cannot be decoded
// is fatal (SkinFatalExit names it); false then. The assigned look is
// optional.
bool LoadMainPictures(QSize window, KeyViewPictures& pictures, StatePicture& arrow);

// Decodes the window-sized pictures the main window needs on threads of
// their own, started as soon as the main window object exists: decoding
// them is the largest part of the window's start and runs beside the rest
// of its set-up. First the window picture and the mask its skin file names
// (skinIni, in skinFolder), which the window takes (Take) when its skin is
// loaded; then the pictures LoadMainPictures needs (the four looks and the
// assigned look). Those are shared by their bytes (LoadStatePicture), so
// LoadMainPictures finds them done as long as this object holds them; it
// checks and cuts them as before. A file that is missing or does not decode
// here is simply not held, and the window reports it as before.
//
// Thread safety: made, waited for and destroyed on the UI thread.
class MainPicturesPrefetch {
public:
    MainPicturesPrefetch(const std::string& skinIni, const std::string& skinFolder);
    ~MainPicturesPrefetch();
    // The decoded window picture or mask of this path (DecodeSkinFile), once:
    // nothing when it was not started here or was taken already.
    std::optional<QImage> Take(const std::string& path);
    // Waits until every picture is decoded; they stay held until destruction.
    void Wait();

private:
    std::map<std::string, std::future<QImage>> m_window;
    std::vector<std::future<StatePicture>> m_decoding;
    std::vector<StatePicture> m_held;
};

} // namespace velkarn
