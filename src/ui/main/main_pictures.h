// The main window's pictures from the skin folder: the four looks of the
// drawn keyboard (normal, over, down, disabled), the arrow picture, the
// colour marks and the optional assigned look, cut to the window's size.
//
// Thread safety: UI thread only (the pictures are shared between windows of
// the same size).
#pragma once

#include "skin/base_dialog.h"
#include "skin/png_button.h"
#include "ui/main/keyboard_view.h"

#include <QSize>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkarn {

// The looks a start leaves for after the window shows: the pressed look,
// which no button shows before the user presses one. (The others show at
// rest: disabled keys, remapped keys, the marked profile and report-rate
// buttons, which use the over look.) Until then each is a stand-in, a
// picture object of its own that is the normal picture; buttons cut from a
// stand-in are cut again from the real picture (CPngButton::SwapPictures)
// once it is decoded.
struct LaterLooks {
    struct Look {
        StatePicture standIn;
        std::string file;
    };
    std::vector<Look> looks;
};

// Every picture here is kept decoded between starts (skin/kept_pictures):
// a later start maps them from the cache instead of decoding them.
//
// Fills pictures and arrow, with stand-ins for the later looks. A picture
// that is missing (any of them) or cannot be decoded is fatal (SkinFatalExit
// names it); false then, or for a later look, when it is decoded. The
// assigned look is optional.
bool LoadMainPictures(QSize window, KeyViewPictures& pictures, StatePicture& arrow, LaterLooks& later);

// Decodes the later looks, cut to the window's size, one after another;
// any thread (the window runs it on one of its own). What each
// stand-in is swapped for; nothing when a required picture does not decode,
// with its file in failed.
std::optional<std::vector<PictureSwap>> DecodeLaterLooks(const LaterLooks& later, QSize window,
                                                          std::string& failed);

// Decodes the window-sized pictures the main window needs before it shows
// on threads of their own, started as soon as the main window object
// exists: decoding them is the largest part of the window's start and runs
// beside the rest of its set-up. As many threads as there are processors
// besides the window's: on two, one thread decodes them in turn, and the
// window decodes those not yet started when it comes to wait for them. (A
// thread per picture made each one a heap of its own and had them and the
// window queue for the process's memory map, on a processor the window
// needed.) First the window picture and the mask its skin file names
// (skinIni, in skinFolder), which the window takes (Take) when its skin is
// loaded; then the looks LoadMainPictures needs before the window shows.
// Those are shared by their files (LoadKeptStatePicture), so LoadMainPictures
// finds them done as long as this object holds them; it checks and cuts
// them as before. A file that is missing or does not decode here is simply
// not held, and the window reports it as before.
//
// Thread safety: made, waited for and destroyed on the UI thread.
class MainPicturesPrefetch {
public:
    // afterwards runs on the first thread once no picture is left to start:
    // other work the window will need, for the spare processor.
    MainPicturesPrefetch(const std::string& skinIni, const std::string& skinFolder,
                         std::function<void()> afterwards = {});
    ~MainPicturesPrefetch();
    MainPicturesPrefetch(const MainPicturesPrefetch&) = delete;
    MainPicturesPrefetch& operator=(const MainPicturesPrefetch&) = delete;
    // The decoded window picture or mask of this path (DecodeSkinFile), once:
    // nothing when it was not started here or was taken already.
    std::optional<QImage> Take(const std::string& path);
    // Waits until every picture is decoded; they stay held until destruction.
    void Wait();

private:
    std::map<std::string, std::future<QImage>> m_window;
    std::vector<std::future<StatePicture>> m_decoding;
    std::vector<StatePicture> m_held;
    // The decoding, in the order the window needs the pictures.
    std::vector<std::packaged_task<void()>> m_jobs;
    std::atomic<size_t> m_next{0};
    size_t m_windowJobs = 0; // the first jobs: the window picture and mask
    std::vector<std::thread> m_workers;
};

} // namespace velkarn
