// Feeds the registry file reader any file (an edited export, a damaged or
// foreign file), then runs a few writes against it the way the program
// stores its language choice and profile settings.
//   - A value written reads back with its type and content; a key created
//     exists.
//   - Nothing is lost: every value an earlier write stored still reads back
//     after later writes, unless a write deleted it; a file the reader
//     refuses is kept beside as "<file>.bad" before the first write.
#include "fuzz_support.h"

#include "platform/atomic_file.h"
#include "platform/registry_file.h"

#include <map>
#include <set>
#include <utility>
#include <variant>
#include <vector>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Key paths name one key however many backslashes they start or end with.
std::string KeyName(std::string_view path) {
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return Lower(path);
}

using Value = std::variant<uint32_t, std::string>;
struct Model {
    std::map<std::pair<std::string, std::string>, std::pair<std::pair<std::string, std::string>, Value>> values;
    std::map<std::string, std::string> keys; // lower-case name -> a spelling that was written
};

void CheckModel(const Model& model, const RegistryFile& file) {
    for (const auto& [name, stored] : model.values) {
        const auto& [spelling, value] = stored;
        if (const auto* dword = std::get_if<uint32_t>(&value)) {
            Check(file.ReadDword(spelling.first, spelling.second) == *dword, "a DWORD reads back as written");
            Check(!file.ReadString(spelling.first, spelling.second), "a DWORD does not read as a string");
        } else {
            Check(file.ReadString(spelling.first, spelling.second) == std::get<std::string>(value),
                  "a string reads back as written");
            Check(!file.ReadDword(spelling.first, spelling.second), "a string does not read as a DWORD");
        }
    }
    for (const auto& [name, spelling] : model.keys)
        Check(file.KeyExists(spelling), "a created key exists");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::ScratchFolder() + "/registry.reg";
    fuzz::Reader in(data, size);
    std::filesystem::remove(path + ".bad");
    fuzz::WriteWholeFile(path, in.Bytes(in.U16()));
    std::vector<uint8_t> original;
    ReadFileBytes(path, original);
    RegistryFile file(path);
    // Whatever the file holds, reading it must be safe.
    (void)file.KeyExists("Software\\Sorvane Driver");

    Model model;
    bool anyWritten = false;
    for (int op = 0; op < 4 && !in.Empty(); ++op) {
        const uint8_t kind = in.U8() % 4;
        const std::string key = in.Text(24);
        const std::string name = in.Text(12);
        const auto slot = std::make_pair(KeyName(key), Lower(name));
        bool written = false;
        switch (kind) {
        case 0: {
            const uint32_t value = in.U32();
            written = file.WriteDword(key, name, value);
            if (written)
                model.values[slot] = {{key, name}, value};
            break;
        }
        case 1: {
            const std::string value = in.Text(32);
            written = file.WriteString(key, name, value);
            if (written)
                model.values[slot] = {{key, name}, value};
            break;
        }
        case 2:
            written = file.DeleteValue(key, name);
            model.values.erase(slot);
            break;
        default:
            written = file.CreateKey(key);
            if (written)
                model.keys[KeyName(key)] = key;
            break;
        }
        anyWritten |= written && kind != 2;
        if (written && kind <= 1)
            model.keys[KeyName(key)] = key;
        CheckModel(model, file);
    }
    if (anyWritten) {
        std::vector<uint8_t> kept;
        if (ReadFileBytes(path + ".bad", kept) == FileReadStatus::kOk)
            Check(kept == original, "a refused file is kept as .bad");
    }
    return 0;
}
