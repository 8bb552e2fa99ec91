#include "ui/main/main_pictures.h"

#include "app/path_table.h"
#include "skin/kept_pictures.h"

#include <QImageReader>
#include <algorithm>
#include <array>

namespace velkarn {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string SkinsFolder() {
    return AppPaths().baseDirectory + "Skins/";
}

// Which of StateFiles() is the pressed look, decoded after the window shows.
constexpr size_t kLaterLook = 2;

std::array<std::string, 4> StateFiles() {
    const std::string skins = SkinsFolder();
    return {skins + "main_normal.jpg", skins + "main_over.jpg", skins + "main_down.jpg",
            skins + "main_disable.jpg"};
}

// How many threads decode side by side: one for each processor but the one
// the window is built on, at least one.
int DecodeWorkers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 2 ? static_cast<int>(processors) - 1 : 1;
}

std::string AssignedFile() {
    return SkinsFolder() + "main_assigned.jpg";
}

} // namespace

MainPicturesPrefetch::MainPicturesPrefetch(const std::string& skinIni, const std::string& skinFolder,
                                           std::function<void()> afterwards) {
    // The window picture and mask first: the window needs them first. The
    // mask before the picture: it takes longer to decode, and the window
    // decodes the picture itself meanwhile when no worker has started it.
    const SkinWindowFiles window = WindowPictureFiles(CIniFile(skinIni), skinFolder);
    for (const std::string& path : {window.maskPath, window.backgroundPath}) {
        if (!path.empty() && !m_window.count(path)) {
            std::packaged_task<QImage()> task([path] { return KeptSkinPicture(path); });
            m_window.emplace(path, task.get_future());
            m_jobs.emplace_back(std::move(task));
        }
    }
    m_windowJobs = m_jobs.size();
    std::vector<std::string> files;
    const std::array<std::string, 4> looks = StateFiles();
    for (size_t i = 0; i < looks.size(); ++i) {
        if (i != kLaterLook)
            files.push_back(looks[i]);
    }
    files.push_back(AssignedFile());
    for (const std::string& file : files) {
        std::packaged_task<StatePicture()> task([file] { return LoadKeptStatePicture(file); });
        m_decoding.push_back(task.get_future());
        m_jobs.emplace_back(std::move(task));
    }
    const int workers = std::min(DecodeWorkers(), static_cast<int>(m_jobs.size()));
    for (int i = 0; i < workers; ++i) {
        m_workers.emplace_back([this, afterwards = i == 0 ? std::move(afterwards) : std::function<void()>()] {
            for (size_t job = m_next++; job < m_jobs.size(); job = m_next++)
                m_jobs[job]();
            if (afterwards)
                afterwards();
        });
    }
}

MainPicturesPrefetch::~MainPicturesPrefetch() {
    Wait();
    for (std::thread& worker : m_workers)
        worker.join();
}

std::optional<QImage> MainPicturesPrefetch::Take(const std::string& path) {
    const auto it = m_window.find(path);
    if (it == m_window.end())
        return std::nullopt;
    // The window picture and mask are wanted one right after the other: one
    // that no worker has started yet is decoded here meanwhile.
    for (size_t job = m_next.load(); job < m_windowJobs; job = m_next.load()) {
        if (m_next.compare_exchange_weak(job, job + 1))
            m_jobs[job]();
    }
    QImage picture = it->second.get();
    m_window.erase(it);
    return picture;
}

void MainPicturesPrefetch::Wait() {
    // Pictures nobody took are dropped once decoded.
    m_window.clear();
    // The window has nothing else to do until they are decoded: it decodes
    // those no worker has started yet.
    for (size_t job = m_next++; job < m_jobs.size(); job = m_next++)
        m_jobs[job]();
    for (auto& decoding : m_decoding) {
        if (decoding.valid())
            m_held.push_back(decoding.get());
    }
}

bool LoadMainPictures(QSize window, KeyViewPictures& picturesOut, StatePicture& arrow, LaterLooks& laterOut) {
    const std::string skins = SkinsFolder();
    const std::array<std::string, 4> files = StateFiles();
    // Every picture must be there: a window cut from missing pictures would
    // show blank keys the user cannot tell apart.
    auto missing = [](const std::string& file) {
        SkinFatalExit("cannot load the skin picture " + file);
        return false;
    };
    const std::string extraFiles[] = {skins + "Arrow.jpg", skins + "main_color0.jpg",
                                      skins + "main_color1.jpg"};
    // A header check first, so that a missing file is named before anything
    // is decoded; a picture that then fails to decode is just as fatal.
    for (const std::string& file : files) {
        if (!QImageReader(Q(file)).canRead())
            return missing(file);
    }
    for (const std::string& file : extraFiles) {
        if (!QImageReader(Q(file)).canRead())
            return missing(file);
    }
    KeyViewPictures pictures;
    // Not kept for other windows: there is one main window, and its buttons
    // keep their own parts, so the pictures can go once they are skinned.
    StatePictureSet set1;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i == kLaterLook)
            continue;
        const StatePicture decoded = LoadKeptStatePicture(files[i]);
        if (decoded->isNull())
            return missing(files[i]);
        set1.pictures[i] = DrawStatePicture(decoded, window);
    }
    // A stand-in is a picture object of its own (the buttons tell it apart)
    // holding the normal picture's pixels (no copy).
    LaterLooks later;
    set1.pictures[kLaterLook] = std::make_shared<const QImage>(*set1.pictures[0]);
    later.looks.push_back({set1.pictures[kLaterLook], files[kLaterLook]});
    set1.loaded = true;
    set1.undecoded = -1;
    pictures.set1 = set1;
    // The arrows cut their looks from the small picture itself; the colour
    // marks are decoded when colour mode is first used (the header check
    // above already refused a skin without them).
    arrow = LoadKeptStatePicture(extraFiles[0]);
    if (arrow->isNull())
        return missing(extraFiles[0]);
    pictures.colourFiles = {extraFiles[1], extraFiles[2]};
    // Optional: a skin without its own (readable) assigned look shows the
    // over look.
    const std::string assigned = AssignedFile();
    if (QImageReader(Q(assigned)).canRead()) {
        const StatePicture decoded = LoadKeptStatePicture(assigned);
        if (!decoded->isNull())
            pictures.assigned = DrawStatePicture(decoded, window);
    }
    picturesOut = pictures;
    laterOut = later;
    return true;
}

std::optional<std::vector<PictureSwap>> DecodeLaterLooks(const LaterLooks& later, QSize window,
                                                         std::string& failed) {
    std::vector<PictureSwap> swaps;
    for (const LaterLooks::Look& look : later.looks) {
        const StatePicture decoded = LoadKeptStatePicture(look.file);
        if (decoded->isNull()) {
            failed = look.file;
            return std::nullopt;
        }
        swaps.emplace_back(look.standIn.get(), DrawStatePicture(decoded, window));
    }
    return swaps;
}

} // namespace velkarn
