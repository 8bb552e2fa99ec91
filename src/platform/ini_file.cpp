/*
 * Implements private-profile INI reads and writes over a list of lines, each of which keeps its
 * raw text. Reads take parsed line lists from a shared ParsedFiles cache. Writes give parse,
 * change and serialise callbacks, all bound to one local line list, to UpdateSettingsFile. A
 * changed or inserted line is rebuilt with ParseLine from new text, while untouched lines are
 * written back from raw, so comments, blank lines and unknown text survive. Section and key names
 * are compared through EqualsNoCase.
 */
#include "platform/ini_file.h"

#include "platform/parsed_files.h"
#include "platform/settings_file.h"
#include "platform/text_decode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velkarn {
namespace {

enum class LineKind { kOther, kSection, kKey };

// raw is the only field Serialise writes; the other fields are derived from it by ParseLine.
struct IniLine {
    std::string raw;
    LineKind kind = LineKind::kOther;
    std::string name;  // section or key name, trimmed
    std::string value; // trimmed, quotes not yet stripped
    bool hasValue = false;
};

// Examples: "  [ Main ]  " is section "Main"; "a = 1" is key "a" with value "1"; "flag" is a key
// with hasValue false; "[x" with no ']' is kOther. rfind takes the last ']', so "[a]b]" names
// section "a]b".
IniLine ParseLine(std::string raw) {
    IniLine line;
    line.raw = std::move(raw);
    const std::string_view t = TrimBlanks(line.raw);
    if (t.empty())
        return line;
    if (t.front() == '[') {
        const size_t close = t.rfind(']');
        if (close == std::string_view::npos || close == 0)
            return line;
        line.kind = LineKind::kSection;
        line.name = std::string(TrimBlanks(t.substr(1, close - 1)));
        return line;
    }
    line.kind = LineKind::kKey;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        line.name = std::string(t);
        return line;
    }
    line.name = std::string(TrimBlanks(t.substr(0, eq)));
    line.value = std::string(TrimBlanks(t.substr(eq + 1)));
    line.hasValue = true;
    return line;
}

std::string_view StripQuotes(std::string_view v) {
    // Strips only one pair, and only when both ends hold the same quote: "'a\"" stays as it is,
    // and "\"\"" becomes empty.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Any text is an INI file: lines that are neither sections nor keys are kept
// as they stand.
bool ParseInto(std::vector<IniLine>& lines, std::string_view text) {
    for (auto& raw : SplitLines(text))
        lines.push_back(ParseLine(std::move(raw)));
    return true;
}

// Index of the key line, searching every section of that name in file order.
std::optional<size_t> FindKey(const std::vector<IniLine>& lines, std::string_view section,
                              std::string_view key) {
    // inSection is recomputed at every header, so repeated sections of the name are all searched.
    // A key that comes before the first header never matches.
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (line.kind == LineKind::kSection)
            inSection = EqualsNoCase(line.name, section);
        else if (inSection && line.kind == LineKind::kKey && EqualsNoCase(line.name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> FindSection(const std::vector<IniLine>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LineKind::kSection && EqualsNoCase(lines[i].name, section))
            return i;
    return std::nullopt;
}

// One past the last non-blank line of the section whose header is at header.
size_t SectionInsertPoint(const std::vector<IniLine>& lines, size_t header) {
    // Example: with the header at 2, a key at 3, a blank line at 4 and the next header at 5, the
    // result is 4. A new key therefore goes before the blank line that separates the sections.
    size_t insert = header + 1;
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != LineKind::kSection; ++i)
        if (!TrimBlanks(lines[i].raw).empty())
            insert = i + 1;
    return insert;
}

bool DeleteSection(std::vector<IniLine>& lines, std::string_view section) {
    bool changed = false;
    size_t i = 0;
    // Removes every section of that name, each from its header up to the next header. i is not
    // advanced after an erase, so the line that moves into place is checked too.
    while (i < lines.size()) {
        if (lines[i].kind == LineKind::kSection && EqualsNoCase(lines[i].name, section)) {
            size_t end = i + 1;
            while (end < lines.size() && lines[end].kind != LineKind::kSection)
                ++end;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                        lines.begin() + static_cast<std::ptrdiff_t>(end));
            changed = true;
        } else {
            ++i;
        }
    }
    return changed;
}

bool ValidWrite(std::string_view section, std::optional<std::string_view> key,
                std::optional<std::string_view> value) {
    // The key rules keep a rewritten line reading back as the same key: an '=' would move the
    // split, and a leading '[' would turn the line into a section.
    if (HasBreakOrNul(section) || section.find(']') != std::string_view::npos)
        return false;
    if (key) {
        const std::string_view k = TrimBlanks(*key);
        if (HasBreakOrNul(*key) || k.empty() || k.find('=') != std::string_view::npos || k.front() == '[')
            return false;
    }
    return !(value && HasBreakOrNul(*value));
}

std::string Serialise(const std::vector<IniLine>& lines) {
    std::string out;
    for (const IniLine& line : lines) {
        // Every line gets a '\n', so a file whose last line had no break gains one.
        out += line.raw;
        out += '\n';
    }
    return EncodeTextFile(std::move(out));
}

// The edit of one write; false when the file stays as it was.
bool ApplyWrite(std::vector<IniLine>& lines, std::string_view section, std::optional<std::string_view> key,
                std::optional<std::string_view> value) {
    bool changed = false;
    if (!key) {
        changed = DeleteSection(lines, section);
    } else if (!value) {
        if (const auto index = FindKey(lines, section, *key)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
            changed = true;
        }
    } else {
        const std::string keyName(TrimBlanks(*key));
        if (const auto index = FindKey(lines, section, keyName)) {
            // Keeps the key name as spelled in the file but drops its spacing. Only the first
            // matching key changes.
            lines[*index] = ParseLine(lines[*index].name + "=" + std::string(*value));
        } else if (const auto header = FindSection(lines, section)) {
            // Inserts into the first section of that name.
            const size_t at = SectionInsertPoint(lines, *header);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                         ParseLine(keyName + "=" + std::string(*value)));
        } else {
            // Built by appending: GCC 12 at -O3 misreads `"[" + std::string(...)`
            // as an overlapping copy (-Wrestrict).
            std::string sectionLine(1, '[');
            sectionLine.append(section);
            sectionLine.push_back(']');
            // A missing section is created at the end of the file.
            lines.push_back(ParseLine(sectionLine));
            lines.push_back(ParseLine(keyName + "=" + std::string(*value)));
        }
        changed = true;
    }
    return changed;
}

IniSection SectionOf(const std::vector<IniLine>& lines, std::string_view section) {
    IniSection keys;
    bool inSection = false;
    for (const IniLine& line : lines) {
        if (line.kind == LineKind::kSection)
            inSection = EqualsNoCase(line.name, section);
        else if (inSection && line.kind == LineKind::kKey && line.hasValue)
            keys.emplace_back(line.name, std::string(StripQuotes(line.value)));
    }
    return keys;
}

void ReplaceSection(std::vector<IniLine>& lines, std::string_view section, const IniSection& keys) {
    // The position is taken before the delete. Every erased section starts at or after the first
    // one, so this index still marks where that first one stood, and the end of the file when
    // there was none.
    const size_t at = FindSection(lines, section).value_or(lines.size());
    DeleteSection(lines, section);
    if (keys.empty())
        return;
    std::vector<IniLine> fresh;
    std::string header(1, '[');
    header.append(section);
    header.push_back(']');
    fresh.push_back(ParseLine(std::move(header)));
    for (const auto& [key, value] : keys)
        fresh.push_back(ParseLine(std::string(TrimBlanks(key)) + "=" + value));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
}

ParsedFiles<std::vector<IniLine>>& TheParsedFiles() {
    // One cache for the whole process, built once on first use.
    static ParsedFiles<std::vector<IniLine>> files(
        [](std::string_view text, std::vector<IniLine>& lines) { return ParseInto(lines, text); });
    return files;
}

} // namespace

IniText GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                size_t capacity, const std::string& path) {
    // Returning early here keeps capacity - 1 from wrapping.
    if (capacity == 0)
        return {std::string(), 0};

    std::string_view found = defaultValue;
    const size_t lastNonBlank = found.find_last_not_of(" \t");
    // "abc \t" becomes "abc", and an all-blank default becomes empty.
    found = lastNonBlank == std::string_view::npos ? std::string_view() : found.substr(0, lastNonBlank + 1);

    const auto lines = TheParsedFiles().Get(path);
    if (lines) {
        if (const auto index = FindKey(*lines, TrimBlanks(section), TrimBlanks(key)))
            found = StripQuotes((*lines)[*index].value);
    }
    // Capacity 4 keeps at most 3 UTF-16 units.
    std::string text(Utf8PrefixByUtf16Units(found, capacity - 1));
    const size_t length = Utf16Length(text);
    return {std::move(text), length};
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path) {
    const IniText value = GetPrivateProfileString(section, key, "", 260, path);
    // A key whose value is empty also gives the default.
    if (value.length == 0)
        return defaultValue;
    std::string_view s = TrimBlanks(value.text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    uint32_t result = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            break;
        // Unsigned arithmetic wraps modulo 2^32. For "-5", result goes 5 → 4294967291, which
        // converts to the int -5.
        result = result * 10u + static_cast<uint32_t>(c - '0');
    }
    if (negative)
        result = 0u - result;
    return static_cast<int>(result);
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::string& path) {
    // Checks the untrimmed section before it is trimmed.
    if (!ValidWrite(section, key, value))
        return false;
    section = TrimBlanks(section);
    std::vector<IniLine> lines;
    SettingsUpdate update;
    // The lambdas capture lines and the arguments by reference; they are used only within the
    // UpdateSettingsFile call below.
    update.parse = [&](std::string_view text) { return ParseInto(lines, text); };
    update.serialise = [&] { return Serialise(lines); };
    update.change = [&] { return ApplyWrite(lines, section, key, value); };
    return UpdateSettingsFile(path, update);
}

bool WritePrivateProfileStrings(std::string_view section,
                                std::span<const std::pair<std::string, std::string>> keyValues,
                                const std::string& path) {
    for (const auto& [key, value] : keyValues) {
        // Every pair is checked before any edit, so one bad pair writes nothing.
        if (!ValidWrite(section, key, value))
            return false;
    }
    section = TrimBlanks(section);
    std::vector<IniLine> lines;
    SettingsUpdate update;
    update.parse = [&](std::string_view text) { return ParseInto(lines, text); };
    update.serialise = [&] { return Serialise(lines); };
    update.change = [&] {
        bool changed = false;
        for (const auto& [key, value] : keyValues)
            changed = ApplyWrite(lines, section, key, value) || changed;
        return changed;
    };
    return UpdateSettingsFile(path, update);
}

IniSection GetPrivateProfileSection(std::string_view section, const std::string& path) {
    const auto lines = TheParsedFiles().Get(path);
    if (!lines)
        return {};
    return SectionOf(*lines, TrimBlanks(section));
}

bool UpdatePrivateProfileSection(std::string_view section, const std::function<bool(IniSection&)>& edit,
                                 const std::string& path) {
    if (!ValidWrite(section, std::nullopt, std::nullopt))
        return false;
    section = TrimBlanks(section);
    std::vector<IniLine> lines;
    // change returning false alone means "nothing changed"; refused marks an edit that was
    // rejected, so the call can report false.
    bool refused = false;
    SettingsUpdate update;
    update.parse = [&](std::string_view text) { return ParseInto(lines, text); };
    update.serialise = [&] { return Serialise(lines); };
    update.change = [&] {
        IniSection keys = SectionOf(lines, section);
        // When edit declines, nothing is written.
        if (!edit(keys))
            return false;
        for (const auto& [key, value] : keys) {
            if (!ValidWrite(section, key, value)) {
                refused = true;
                return false;
            }
        }
        ReplaceSection(lines, section, keys);
        return true;
    };
    return UpdateSettingsFile(path, update) && !refused;
}

} // namespace velkarn
