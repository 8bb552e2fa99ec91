// Feeds the INI reader and writer any file a user, an editor or another
// program could leave (UTF-8 with or without BOM, UTF-16 with BOM, any
// bytes), then runs a few writes against it the way the settings code does.
//   - What a write stores reads back as written, for every value the reader
//     can give back unchanged (no blanks at its ends, no enclosing quotes).
//   - Nothing is lost: every value an earlier write stored still reads back
//     after later writes, unless a write deleted it.
//   - A write changes only its own line (and adds at most a section line); a
//     file the reader can make nothing of is kept beside as "<file>.bad".
#include "fuzz_support.h"

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text_decode.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

std::string Lower(std::string_view s) {
    std::string out(TrimBlanks(s));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ReadsBackUnchanged(std::string_view value) {
    if (TrimBlanks(value) != value)
        return false;
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front());
}

// The file's lines; nullopt when it is missing or not text.
std::optional<std::vector<std::string>> Lines(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, bytes) != FileReadStatus::kOk)
        return std::nullopt;
    const auto text = DecodeTextFile(bytes);
    if (!text)
        return std::nullopt;
    // Stray CRs at a line's end are blanks to the reader; a rewrite, which
    // ends lines with LF alone, may drop one of them.
    std::vector<std::string> lines = SplitLines(*text);
    for (std::string& line : lines)
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
    return lines;
}

// Lines of `from` that `to` does not have, counted with repeats.
size_t Missing(std::vector<std::string> from, std::vector<std::string> to) {
    std::sort(from.begin(), from.end());
    std::sort(to.begin(), to.end());
    std::vector<std::string> gone;
    std::set_difference(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(gone));
    return gone.size();
}

using Model = std::map<std::pair<std::string, std::string>, std::string>;

void CheckModel(const Model& model, const std::string& path) {
    for (const auto& [name, value] : model) {
        const IniText read = GetPrivateProfileString(name.first, name.second, "\x01", 1 << 20, path);
        Check(read.text == value, "a stored value reads back as written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::ScratchFolder() + "/settings.ini";
    fuzz::Reader in(data, size);
    std::filesystem::remove(path + ".bad");
    fuzz::WriteWholeFile(path, in.Bytes(in.U16()));
    std::vector<uint8_t> original;
    ReadFileBytes(path, original);
    const bool decodable = DecodeTextFile(original).has_value();

    Model model;
    bool anyWritten = false;
    for (int op = 0; op < 4 && !in.Empty(); ++op) {
        const uint8_t kind = in.U8() % 4;
        const std::string section = in.Text(16);
        const std::string key = in.Text(16);
        const std::string value = in.Text(48);
        const auto before = Lines(path);
        bool written = false;
        if (kind <= 1) {
            written = WritePrivateProfileString(section, key, value, path);
            if (written && ReadsBackUnchanged(value))
                model[{Lower(section), Lower(key)}] = value;
            else
                model.erase({Lower(section), Lower(key)});
        } else if (kind == 2) {
            written = WritePrivateProfileString(section, key, std::nullopt, path);
            model.erase({Lower(section), Lower(key)});
        } else {
            written = WritePrivateProfileString(section, std::nullopt, std::nullopt, path);
            std::erase_if(model, [&](const auto& entry) { return entry.first.first == Lower(section); });
        }
        anyWritten |= written;
        CheckModel(model, path);
        if (written && kind <= 2 && before) {
            const auto after = Lines(path);
            Check(after.has_value(), "a written file is text");
            Check(Missing(*before, *after) <= 1, "a write replaces at most its own line");
            Check(Missing(*after, *before) <= 2, "a write adds at most its line and its section");
        }
    }
    if (!decodable && anyWritten) {
        std::vector<uint8_t> kept;
        Check(ReadFileBytes(path + ".bad", kept) == FileReadStatus::kOk && kept == original,
              "a file the reader cannot decode is kept as .bad");
    }
    return 0;
}
