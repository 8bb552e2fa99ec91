// The parse of the settings files read last, kept while the file on disk is
// the one it was made from. The window's start asks the skin, language and
// registry files for a value at a time, some hundreds of times (a key's name
// asks the registry which language to use); reading and parsing each file
// once instead is a good part of the start-up.
//
// A file is taken from here only while its identity, size, modification and
// change times are the ones it was read with: every rewrite (ours are
// renames) gives it new ones, and a program that puts the old modification
// time back still changes the change time. The kernel's file times are
// coarse (a clock tick), so a file changed within a tick of being read could
// be changed again under the same times: such a file is read again until it
// has aged past that, and its parse is reused only when the text read is the
// text parsed (a first start writes the user-mode files and then reads a
// hundred key colours from one of them).
//
// Thread safety: any thread.
#pragma once

#include "platform/settings_file.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velkarn {

// What tells one state of a file from another, and whether it had aged past
// the clock's tick when it was taken.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t seconds = 0; // modified
    long nanoseconds = 0;
    int64_t changeSeconds = 0;
    long changeNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// False when path is not a regular file that can be looked at.
bool StampFile(const std::string& path, FileStamp& stamp, bool& settled);

template <typename Parsed> class ParsedFiles {
public:
    using Ptr = std::shared_ptr<const Parsed>;
    // Fills the parsed content from the decoded text; false when the text is
    // not a file of that kind.
    using Parser = std::function<bool(std::string_view text, Parsed& parsed)>;

    explicit ParsedFiles(Parser parse) : m_parse(std::move(parse)) {}

    // The file's parse; null when it is missing, unreadable, undecodable or
    // refused by the parser.
    Ptr Get(const std::string& path) {
        FileStamp stamp;
        bool settled = false;
        if (!StampFile(path, stamp, settled))
            return Load(path, Entry{}).parsed;
        Entry known;
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_files.find(path); it != m_files.end())
                known = it->second;
        }
        if (settled && known.settled && known.stamp == stamp)
            return known.parsed;
        Entry read = Load(path, known);
        // A file changed since the stat is kept under the older stamp and
        // read again next time; one read before it settled only lends its
        // parse to a later read of the same text.
        if (read.parsed) {
            read.stamp = stamp;
            read.settled = settled;
            std::lock_guard lock(m_mutex);
            if (m_files.size() >= kMaxFiles && !m_files.count(path))
                m_files.clear();
            m_files[path] = read;
        }
        return read.parsed;
    }

private:
    static constexpr size_t kMaxFiles = 32;
    using Text = std::shared_ptr<const std::string>;
    struct Entry {
        FileStamp stamp{};
        bool settled = false; // read when it had aged: its stamp alone identifies it
        Ptr parsed;
        Text text; // what was parsed
    };

    // Reads and parses the file; the parse of known is taken when the text
    // is the one it was made from.
    Entry Load(const std::string& path, const Entry& known) const {
        Entry result;
        const auto parse = [&](std::string_view read) {
            if (known.parsed && known.text && *known.text == read) {
                result.parsed = known.parsed;
                result.text = known.text;
                return true;
            }
            auto parsed = std::make_shared<Parsed>();
            if (!m_parse(read, *parsed))
                return false;
            result.parsed = std::move(parsed);
            result.text = std::make_shared<const std::string>(read);
            return true;
        };
        if (LoadSettingsText(path, parse) != SettingsLoad::kOk)
            return {};
        return result;
    }

    const Parser m_parse;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_files;
};

} // namespace velkarn
