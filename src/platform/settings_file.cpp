/*
 * Reads and rewrites small settings files for parsers defined elsewhere. LoadSettingsText reads
 * and decodes a file and passes the text to a parse step, telling a missing file from an
 * unreadable or malformed one. UpdateSettingsFile runs updates one at a time under a mutex and a
 * FolderLock on the path, calls parse, change and serialise in that order, and writes the result
 * atomically. StampFile records a file's identity and times, and says whether it was recently
 * changed.
 */
#include "platform/settings_file.h"

#include "platform/atomic_file.h"
#include "platform/parsed_files.h"
#include "platform/text_decode.h"

#include <mutex>
#include <span>
#include <sys/stat.h>
#include <time.h>
#include <tuple>

namespace velkarn {

SettingsLoad LoadSettingsText(const std::string& path, const SettingsParse& parse,
                              std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> read;
    // A caller's buffer receives the raw bytes, so a malformed file can be copied aside unchanged.
    std::vector<uint8_t>& data = bytes ? *bytes : read;
    const FileReadStatus status = ReadFileBytes(path, data);
    if (status == FileReadStatus::kMissing)
        return SettingsLoad::kMissing;
    if (status != FileReadStatus::kOk)
        return SettingsLoad::kUnreadable;
    const auto text = DecodeTextFile(data);
    // Bytes that do not decode as text count as malformed, just like text the parser refuses.
    if (!text || !parse(*text))
        return SettingsLoad::kMalformed;
    return SettingsLoad::kOk;
}

bool UpdateSettingsFile(const std::string& path, const SettingsUpdate& update) {
    // One mutex for every path: updates in this process, even of different files, run one at a
    // time.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (update.createFolder) {
        // The folder must exist before it can be locked.
        const auto slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            MakeFolders(path.substr(0, slash), 0700);
    }
    const FolderLock folderLock(path);

    std::vector<uint8_t> bytes;
    const SettingsLoad loaded = LoadSettingsText(path, update.parse, &bytes);
    // A file that exists but cannot be read is left alone, and the update fails.
    if (loaded == SettingsLoad::kUnreadable)
        return false;
    // The content is not ours to judge; keep it where the user can find it.
    if (loaded == SettingsLoad::kMalformed &&
        !WriteFileAtomically(path + ".bad", std::span<const uint8_t>(bytes)))
        return false;
    // No change means no write, except for a malformed file, which is always replaced by the
    // serialised result of whatever parse left.
    if (!update.change() && loaded != SettingsLoad::kMalformed)
        return true;
    return WriteFileAtomically(path, update.serialise());
}

bool StampFile(const std::string& path, FileStamp& stamp, bool& settled) {
    // Files changed within this long of being read are read again.
    constexpr int64_t kSettleNs = 100'000'000;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp = {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
             st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    // Aged by the later of the two times.
    const timespec changed =
        std::tie(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) > std::tie(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)
            ? st.st_ctim
            : st.st_mtim;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // With a time 40 ms old the age is 40,000,000 ns, below the 100 ms limit, so the file is
    // unsettled; a future time gives a negative age, which is unsettled too.
    const int64_t ageNs =
        (static_cast<int64_t>(now.tv_sec) - changed.tv_sec) * 1'000'000'000 + (now.tv_nsec - changed.tv_nsec);
    settled = ageNs >= kSettleNs;
    return true;
}

bool HasBreakOrNul(std::string_view s) {
    // The explicit length of 3 puts the NUL in the set; a plain literal would stop before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace velkarn
