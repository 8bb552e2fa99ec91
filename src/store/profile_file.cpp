#include "store/profile_file.h"

#include "app/localisation.h"
#include "model/default_key_map.h"
#include "model/key_assignment.h"
#include "platform/atomic_file.h"
#include "platform/le.h"
#include "platform/paths.h"
#include "platform/safe_format.h"
#include "store/user_settings.h"

#include <array>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velkarn {
namespace {

constexpr const char* kDataFolderName = "Ferrowyn Driver";
constexpr const char* kStoreFileFormat = "$Profile%d";

constexpr uint16_t kMacroAreaMagic = 0x55AA;
constexpr size_t kMacroAreaHeaderSize = 16;

const FileDialogRequest& ProfileFileDialog(bool save) {
    static const FileDialogRequest open{"fwc", "*.fwc", "(*.fwc)|*.fwc|(*.*)|*.*||", "", false};
    static const FileDialogRequest saveAs{"fwc", "*.fwc", "(*.fwc)|*.fwc|(*.*)|*.*||", "", true};
    return save ? saveAs : open;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An open file descriptor that closes itself.
class ReadOnlyFile {
public:
    // Non-blocking open: a named pipe put where a file was must not hang
    // the UI thread; regular files read as usual.
    explicit ReadOnlyFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadOnlyFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    std::optional<uint64_t> Size() const {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return static_cast<uint64_t>(st.st_size);
    }

    // Reads exactly out.size() bytes from the start of the file.
    bool ReadFromStart(std::span<uint8_t> out) const {
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
};

void CopyFileBytes(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(from, bytes) == FileReadStatus::kOk)
        WriteFileAtomically(to, std::span<const uint8_t>(bytes));
}

bool WriteStoreImage(ProfileStore& store, const std::string& path) {
    ProfileBlock* block = store.Block();
    if (!block)
        return false;
    try {
        const auto image = BuildProfileImage(*block, store.Macros(), store.Texts());
        return WriteFileAtomically(path, std::span<const uint8_t>(image));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads the keyboard's macro area: no macros when it does not begin with the
// magic word; nothing at all when a read fails.
std::optional<std::vector<uint8_t>> ReadMacroAreaImage(KeyboardPort& port) {
    std::array<uint8_t, kMacroAreaHeaderSize> head{};
    if (port.ReadMacroArea(head) != 1)
        return std::nullopt;
    if (le::U16(head, 0) != kMacroAreaMagic)
        return std::vector<uint8_t>{};
    std::vector<uint8_t> image(le::U16(head, 2));
    if (port.ReadMacroArea(image) != 1)
        return std::nullopt;
    return image;
}

} // namespace

std::string DataFolder() {
    return JoinPath(UserDataFolder(), kDataFolderName);
}

void EnsureDataFolder() {
    const std::string folder = DataFolder();
    if (IsFolder(folder) || !MakeFolders(folder, 0700))
        return;
    const std::string shipped = ShippedUserModeFilePath();
    for (int p = 0; p < kOnboardProfileCount; ++p)
        CopyFileBytes(shipped, UserModeFilePath(p));
}

std::string ProfileStoreFilePath(int /*profile*/) {
    EnsureDataFolder();
    return JoinPath(DataFolder(), FormatInt(kStoreFileFormat, 0));
}

int CheckProfileFile(const std::string& path, Prompts& prompts) {
    struct stat st {};
    // Only a regular file is a profile file: opening a named pipe would wait
    // for a writer forever, and a device or folder has no profile to read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return kProfileFileInvalid;
    ReadOnlyFile file(path);
    if (!file.IsOpen())
        return kProfileFileUnreadable;
    const auto size = file.Size();
    if (!size)
        return kProfileFileUnreadable;
    std::array<uint8_t, kFileHeaderSize> head{};
    if (*size >= kFileHeaderSize && !file.ReadFromStart(head))
        return kProfileFileUnreadable;
    switch (CheckProfileHeader(head, *size)) {
    case HeaderCheck::kValid:
        return kProfileFileValid;
    case HeaderCheck::kTooSmall:
        return kProfileFileInvalid;
    case HeaderCheck::kRejected:
        break;
    }
    prompts.Error(FormatString(Text("PROFILE_FORMAT_ERROR"), path));
    return kProfileFileInvalid;
}

bool ReadProfileContents(const std::string& path, ProfileContents& out) {
    if (!IsRegularFile(path))
        return false;
    ReadOnlyFile file(path);
    const auto size = file.IsOpen() ? file.Size() : std::nullopt;
    if (!size || *size < kProfileBlockSize)
        return false;
    std::array<uint8_t, kFileHeaderSize> head{};
    if (!file.ReadFromStart(head))
        return false;
    // Only the bytes the header accounts for are read; a longer file keeps
    // its tail unread, a shorter one is refused.
    const uint64_t extent = ProfileImageExtent(head);
    if (extent > *size)
        return false;
    try {
        std::vector<uint8_t> image(static_cast<size_t>(extent));
        return file.ReadFromStart(image) && ParseProfileImage(image, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void InstallProfileContents(ProfileStore& store, ProfileContents&& contents) {
    std::lock_guard lock(store.StoreLock());
    store.Empty();
    store.SetBlock(std::move(contents.block));
    store.Macros() = std::move(contents.macros);
    store.Texts() = std::move(contents.texts);
}

bool LoadProfileFile(ProfileStore& store, const std::string& path) {
    std::lock_guard lock(store.StoreLock());
    auto contents = std::make_unique<ProfileContents>();
    if (ReadProfileContents(path, *contents)) {
        InstallProfileContents(store, std::move(*contents));
        return true;
    }
    store.Empty();
    store.NewBlock(0);
    return false;
}

bool SaveProfileStoreFile(ProfileStore& store, bool takeLock) {
    std::unique_lock lock(store.StoreLock(), std::defer_lock);
    if (takeLock)
        lock.lock();
    const std::string path = ProfileStoreFilePath(0);
    if (!IsRegularFile(path))
        return false;
    return WriteStoreImage(store, path);
}

bool SaveProfileFileAs(ProfileStore& store, bool takeLock, const std::string& path) {
    std::unique_lock lock(store.StoreLock(), std::defer_lock);
    if (takeLock)
        lock.lock();
    return WriteStoreImage(store, path);
}

std::vector<uint8_t> ReadKeyboardImage(ProfileStore& store) {
    if (store.GetActiveProfile() < 0)
        return {};
    KeyboardPort& port = store.Port();
    std::array<std::array<uint8_t, kKeyMapBankSize>, kOnboardProfileCount> banks{};
    for (int b = 0; b < kOnboardProfileCount; ++b) {
        if (port.ReadKeyMap(banks[static_cast<size_t>(b)], b) != 1)
            return {};
    }
    const auto macroArea = ReadMacroAreaImage(port);
    if (!macroArea)
        return {};

    try {
        const std::vector<MacroRecord> macros =
            macroArea->empty() ? std::vector<MacroRecord>{} : DecodeMacros(*macroArea).macros;
        const uint16_t macroCount = static_cast<uint16_t>(macros.size());
        std::vector<uint8_t> image(ProfileTotalSize(macroCount, 0), 0);
        const std::span<uint8_t> bytes(image);
        WriteFileHeader(bytes, macroCount, 0, 0);
        WriteDeviceDescriptor(bytes);
        const KeyMapImage defaults = DefaultKeyMap().Get();
        const auto block = bytes.first<kProfileBlockSize>();
        for (int b = 0; b < kOnboardProfileCount; ++b)
            DecodeKeyMap(banks[static_cast<size_t>(b)], defaults, KeyMapAreaOf(block, b));
        for (size_t i = 0; i < macros.size(); ++i)
            std::copy_n(macros[i].Bytes().begin(), kMacroRecordSize,
                        image.begin() + static_cast<ptrdiff_t>(kProfileBlockSize + i * kMacroRecordSize));
        return image;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool ReadKeyboardIntoFile(ProfileStore& store, const std::string& path) {
    const std::vector<uint8_t> image = ReadKeyboardImage(store);
    return !image.empty() && WriteFileAtomically(path, std::span<const uint8_t>(image));
}

namespace {

// Whether path holds exactly bytes. A keyboard nothing else has changed
// since this computer last read it gives the store file it already has, and
// writing that again (flushed to disk) was most of a later start's arrival.
bool FileHolds(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> held;
    return ReadFileBytes(path, held, bytes.size()) == FileReadStatus::kOk && held == bytes;
}

} // namespace

void ReloadFromKeyboard(ProfileStore& store, bool keepApplyState, Prompts* prompts) {
    EnsureDataFolder();
    const std::string path = ProfileStoreFilePath(0);
    // The reads are one group: nothing another thread sends lands between them.
    std::vector<uint8_t> image;
    bool answered = false;
    store.RunReadGroup([&] {
        answered = store.GetActiveProfile() >= 0;
        if (answered)
            image = ReadKeyboardImage(store);
    });
    const bool written = !image.empty() && (FileHolds(path, image) ||
                                            WriteFileAtomically(path, std::span<const uint8_t>(image)));
    {
        std::lock_guard lock(store.StoreLock());
        store.Empty();
        bool loaded = written && LoadProfileFile(store, path);
        if (!loaded && !image.empty()) {
            // The keyboard answered but its contents did not go through the
            // file (full disk, unusable data folder): keep them in memory. A
            // default block here would wipe the keyboard at the next Apply.
            auto contents = std::make_unique<ProfileContents>();
            try {
                loaded = ParseProfileImage(image, *contents);
            } catch (const std::bad_alloc&) {
                loaded = false;
            }
            if (loaded)
                InstallProfileContents(store, std::move(*contents));
        }
        if (!loaded && answered) {
            // A keyboard that is there but whose key maps or macros could not
            // be read keeps what this computer last read from it or wrote to
            // it (the store file, left whole). A default block in its place
            // would look like the keyboard's contents and be written over
            // them, macros included, by the next Apply.
            store.Empty();
            loaded = LoadProfileFile(store, path);
        }
        if (!loaded) {
            store.Empty();
            store.NewBlock(0);
        }
        if (store.KeyView())
            store.KeyView()->RefreshKeyButtons();
    }
    if (!keepApplyState && store.KeyView())
        store.KeyView()->SetApplyPending(false);
    if (!image.empty() && !written && prompts)
        prompts->Error(FormatString(Text("MAIN_PROFILE_STORE_WRITE_ERROR"), path));
}

void ImportProfileFile(Prompts& prompts, const ProfileImport& install) {
    const auto path = prompts.OpenFile(ProfileFileDialog(false));
    if (!path)
        return;
    // The file is read in full before anything is replaced: a file that
    // passes the header test but cannot be loaded leaves the store, the
    // store file and the keyboard as they were.
    auto contents = std::make_unique<ProfileContents>();
    if (CheckProfileFile(*path, prompts) <= 0 || !ReadProfileContents(*path, *contents)) {
        prompts.Error(Text("MAIN_PROMPT_INPORT"));
        return;
    }
    install(std::move(*contents), prompts);
}

void ExportProfileFile(ProfileStore& store, Prompts& prompts) {
    const auto path = prompts.SaveFile(ProfileFileDialog(true));
    if (!path)
        return;
    // A backup the user believes exists must exist: a failed write says so.
    if (!SaveProfileFileAs(store, true, *path))
        prompts.Error(FormatString(Text("MAIN_PROMPT_EXPORT_ERROR"), *path));
}

} // namespace velkarn
