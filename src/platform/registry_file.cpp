/*
 * Keeps registry-style keys and values in a text file in the .reg export format, rooted at
 * HKEY_CURRENT_USER. Reads go through LoadKeys, which parses the file through a shared ParsedFiles
 * cache, and FindData, which picks the key and then the value by case-insensitive name. Writes go
 * through Modify, which hands UpdateSettingsFile a parse, change and serialise step over one local
 * key list. Each write therefore rereads the file, applies one change and rewrites every key in
 * canonical form. Parse refuses any text it cannot write back faithfully; the settings update then
 * keeps a refused file beside it with ".bad" appended before rewriting it.
 */
#include "platform/registry_file.h"

#include "platform/parsed_files.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text_decode.h"

#include <cstdio>
#include <vector>

namespace velkarn {
namespace {

// Only these two first lines count as headers; Serialise always writes the first, so a file with
// the older header gets the newer one on its first change.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
// Keys are stored and matched by their full path; FullPath prepends this root, so callers pass
// paths relative to it.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";

// Data is kept as raw text and only its type prefix is checked, so value types this file never
// reads (hex, hex(n)) survive a rewrite unchanged.
struct RegValue {
    std::string name; // "" is the key's default value (@)
    std::string data; // as written after '=': dword:..., "text", hex:...
};

struct RegKey {
    std::string path; // full path, HKEY_CURRENT_USER\...
    std::vector<RegValue> values;
};

// Reads a quoted, backslash-escaped string starting at s[pos] == '"'. On
// success pos is just past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view s, size_t& pos) {
    if (pos >= s.size() || s[pos] != '"')
        return std::nullopt;
    std::string out;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] == '\\') {
            // Only a doubled backslash and a backslash-quote are escapes; any other backslash
            // pair, or a backslash as the last character, refuses the whole string.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return std::nullopt;
            out += s[++i];
        } else if (s[i] == '"') {
            pos = i + 1;
            return out;
        } else {
            out += s[i];
        }
    }
    // No closing quote: the string is refused and pos is left as it was.
    return std::nullopt;
}

// Inverse of ParseQuoted: escapes exactly the two characters it accepts after a backslash, so a"b
// becomes "a\"b" and ParseQuoted gives back a"b.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Accepts "-", a complete quoted string with nothing after its closing quote, or a dword, hex or
// hex(n) prefix before a colon; what follows the colon is not checked.
bool ValidData(std::string_view data) {
    if (data == "-")
        return true;
    if (!data.empty() && data.front() == '"') {
        size_t pos = 0;
        return ParseQuoted(data, pos).has_value() && pos == data.size();
    }
    const size_t colon = data.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view type = data.substr(0, colon);
    return type == "dword" || type == "hex" || (type.starts_with("hex(") && type.ends_with(")"));
}

// nullopt when the text is not a registry file we can trust.
std::optional<std::vector<RegKey>> Parse(std::string_view text) {
    // Each line is trimmed before any check, so indentation and trailing blanks never matter.
    std::vector<std::string> lines = SplitLines(text);
    std::vector<RegKey> keys;
    bool headerSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line(TrimBlanks(lines[i]));
        // Long hex values are continued on the next line after a trailing backslash.
        auto continues = [&] {
            // Quoted string data never continues, because it contains '="'; only unquoted data
            // such as hex lists can end in a continuing backslash.
            return !line.empty() && line.back() == '\\' && line.find('=') != std::string::npos &&
                   line.find("=\"") == std::string::npos;
        };
        // Joined pieces are trimmed too, so "hex:01,02,\" followed by an indented "03" becomes
        // hex:01,02,03.
        while (continues() && i + 1 < lines.size()) {
            line.pop_back();
            line += TrimBlanks(lines[++i]);
        }
        // A value still waiting for its next line when the file ends was cut
        // short; written back as it is, it would swallow whatever a later
        // write puts after it.
        if (continues())
            return std::nullopt;
        // Blank lines and ';' comments are skipped, so they are lost when the file is rewritten.
        if (line.empty() || line.front() == ';')
            continue;
        if (!headerSeen) {
            // The first meaningful line must be a header; a key or value before it refuses the
            // file.
            if (line != kHeader && line != kOldHeader)
                return std::nullopt;
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // At least one character must sit between the brackets: "[]" is refused, "[x]" is not.
            if (line.back() != ']' || line.size() < 3)
                return std::nullopt;
            // The path is stored as written, whatever its root. A repeated key line makes a second
            // entry, and FindKey only ever returns the first.
            keys.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        // A value before any key line refuses the file.
        if (keys.empty())
            return std::nullopt;
        RegValue value;
        size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else {
            auto name = ParseQuoted(line, pos);
            if (!name)
                return std::nullopt;
            value.name = std::move(*name);
        }
        // The name must be followed directly by '=': a blank between, as in "a" =1, refuses the
        // file.
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        value.data = std::string(TrimBlanks(std::string_view(line).substr(pos + 1)));
        if (!ValidData(value.data))
            return std::nullopt;
        keys.back().values.push_back(std::move(value));
    }
    if (!headerSeen && !keys.empty())
        return std::nullopt;
    // Text with no meaningful line, empty text included, gives an empty list rather than a
    // refusal.
    return keys;
}

// Writes the newer header, a blank line, then each key with its values in stored order and a blank
// line after it; a nameless value is written as @. Long hex values come out on one line.
std::string Serialise(const std::vector<RegKey>& keys) {
    std::string out(kHeader);
    out += "\n\n";
    for (const RegKey& key : keys) {
        out += "[" + key.path + "]\n";
        for (const RegValue& value : key.values)
            out += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + value.data + "\n";
        out += "\n";
    }
    return out;
}

// Strips backslashes at both ends, so "\Software\X\" and "Software\X" both give
// HKEY_CURRENT_USER\Software\X; an empty path gives the root itself, trailing backslash included.
std::string FullPath(std::string_view keyPath) {
    while (!keyPath.empty() && keyPath.front() == '\\')
        keyPath.remove_prefix(1);
    while (!keyPath.empty() && keyPath.back() == '\\')
        keyPath.remove_suffix(1);
    return std::string(kRoot) + std::string(keyPath);
}

// Keys stay empty when the text is refused.
bool ParseInto(std::vector<RegKey>& keys, std::string_view text) {
    auto parsed = Parse(text);
    if (!parsed)
        return false;
    keys = std::move(*parsed);
    return true;
}

// The registry file's keys as last read, while the file is unchanged: the
// language is looked up here for every text the window shows.
std::shared_ptr<const std::vector<RegKey>> LoadKeys(const std::string& path) {
    // One cache for all paths, built on the first call; a null result is treated by callers as no
    // key found.
    static ParsedFiles<std::vector<RegKey>> files(
        [](std::string_view text, std::vector<RegKey>& keys) { return ParseInto(keys, text); });
    return files.Get(path);
}

// A template, so the one search serves both the const keys of reads and the mutable list inside
// Modify; returns the first case-insensitive path match, or null.
template <typename Keys> auto FindKey(Keys& keys, std::string_view fullPath) -> decltype(&keys.front()) {
    for (auto& key : keys)
        if (EqualsNoCase(key.path, fullPath))
            return &key;
    return nullptr;
}

std::optional<std::string> FindData(const std::string& path, std::string_view keyPath,
                                    std::string_view name) {
    // Holding the shared pointer keeps these keys alive while they are searched, whatever the
    // cache does in the meantime.
    const auto keys = LoadKeys(path);
    if (!keys)
        return std::nullopt;
    const RegKey* key = FindKey(*keys, FullPath(keyPath));
    if (key == nullptr)
        return std::nullopt;
    // A later duplicate wins, as it would when the file is imported.
    std::optional<std::string> data;
    for (const RegValue& value : key->values)
        if (EqualsNoCase(value.name, name))
            data = value.data;
    return data;
}

// Applies change to the parsed file and rewrites it; the registry file's
// folder is created on the first write.
template <typename Change> bool Modify(const std::string& path, Change change) {
    std::vector<RegKey> keys;
    SettingsUpdate update;
    // UpdateSettingsFile calls parse, change and serialise in that order within its own call, so
    // these by-reference captures stay valid; when parsing fails, change works on an empty list.
    update.parse = [&](std::string_view text) { return ParseInto(keys, text); };
    update.change = [&] { return change(keys); };
    update.serialise = [&] { return Serialise(keys); };
    update.createFolder = true;
    return UpdateSettingsFile(path, update);
}

bool SetData(const std::string& path, std::string_view keyPath, std::string_view name, std::string data) {
    // A line break or NUL would split the written line, and ']' would end the key line early, so
    // such input is refused before the file is touched.
    if (HasBreakOrNul(keyPath) || HasBreakOrNul(name) || keyPath.find(']') != std::string_view::npos)
        return false;
    return Modify(path, [&](std::vector<RegKey>& keys) {
        const std::string full = FullPath(keyPath);
        RegKey* key = FindKey(keys, full);
        if (key == nullptr) {
            // A missing key is appended at the end in its full form.
            keys.push_back({full, {}});
            key = &keys.back();
        }
        bool replaced = false;
        // The first value matching the name, ignoring case, takes the new data and later matches
        // are erased. For example, A=1 and a=2 written with name "a" become A=new, which keeps the
        // first entry's spelling.
        for (auto it = key->values.begin(); it != key->values.end();) {
            if (EqualsNoCase(it->name, name)) {
                if (replaced) {
                    it = key->values.erase(it);
                    continue;
                }
                it->data = data;
                replaced = true;
            }
            ++it;
        }
        if (!replaced)
            key->values.push_back({std::string(name), data});
        // Always reports a change, so the file is rewritten even when the data was already the
        // same.
        return true;
    });
}

} // namespace

// The folder under the user's config folder is only made by the first write, through createFolder
// in Modify.
std::string DefaultRegistryPath() {
    return JoinPath(UserConfigFolder(), "velkarn/registry.reg");
}

// Takes 1 to 8 hex digits of either case after "dword:", which cannot overflow 32 bits: "dword:ff"
// gives 255, while "dword:" or nine digits give nothing.
std::optional<uint32_t> RegistryFile::ReadDword(std::string_view keyPath, std::string_view name) const {
    const auto data = FindData(m_path, keyPath, name);
    if (!data || !data->starts_with("dword:"))
        return std::nullopt;
    const std::string_view hex = std::string_view(*data).substr(6);
    if (hex.empty() || hex.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (const char c : hex) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16u + digit;
    }
    return value;
}

// Only quoted data reads as text, and hex(n) forms give nothing; the data already passed as a
// complete quoted string at parse time.
std::optional<std::string> RegistryFile::ReadString(std::string_view keyPath, std::string_view name) const {
    const auto data = FindData(m_path, keyPath, name);
    if (!data || data->empty() || data->front() != '"')
        return std::nullopt;
    size_t pos = 0;
    return ParseQuoted(*data, pos);
}

// A key with no values still exists.
bool RegistryFile::KeyExists(std::string_view keyPath) const {
    const auto keys = LoadKeys(m_path);
    return keys && FindKey(*keys, FullPath(keyPath)) != nullptr;
}

// Always eight lower-case digits: 255 is written as dword:000000ff.
bool RegistryFile::WriteDword(std::string_view keyPath, std::string_view name, uint32_t value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", value);
    return SetData(m_path, keyPath, name, std::string("dword:") + hex);
}

// The quoted form has no escape for line breaks, so text holding them is refused.
bool RegistryFile::WriteString(std::string_view keyPath, std::string_view name, std::string_view value) {
    if (HasBreakOrNul(value))
        return false;
    return SetData(m_path, keyPath, name, Quote(value));
}

// Removes every value of that name, duplicates included. When nothing matched, the false result
// skips the rewrite and the call still returns true, unless the file was refused.
bool RegistryFile::DeleteValue(std::string_view keyPath, std::string_view name) {
    return Modify(m_path, [&](std::vector<RegKey>& keys) {
        RegKey* key = FindKey(keys, FullPath(keyPath));
        if (key == nullptr)
            return false;
        const auto before = key->values.size();
        std::erase_if(key->values, [&](const RegValue& v) { return EqualsNoCase(v.name, name); });
        return key->values.size() != before;
    });
}

// An existing key, matched ignoring case, is left alone without a rewrite, and the call still
// returns true.
bool RegistryFile::CreateKey(std::string_view keyPath) {
    if (HasBreakOrNul(keyPath) || keyPath.find(']') != std::string_view::npos)
        return false;
    return Modify(m_path, [&](std::vector<RegKey>& keys) {
        const std::string full = FullPath(keyPath);
        if (FindKey(keys, full) != nullptr)
            return false;
        keys.push_back({full, {}});
        return true;
    });
}

} // namespace velkarn
