// Feeds the simulated keyboard what reaches it from outside the program that
// loads it: its state file (first input byte even: the rest is the file) and
// the lines of its control socket (odd: the rest is one line per LF).
//   - A state file is either refused, leaving the memory as it was, or read
//     whole: written back it gives the same bytes.
//   - Every control line gets an answer that starts with "ok" or "error:"
//     and ends with a line break; "set-key" changes exactly the key it names
//     when it answers "ok", and nothing when it refuses.
#include "fuzz_support.h"

#include "control_server.h"
#include "sim_keyboard.h"
#include "sim_memory.h"

#include <optional>
#include <sstream>
#include <vector>

using namespace pylonet_sim;
using velkarn::fuzz::Check;

namespace {

void CheckStateFile(std::span<const uint8_t> bytes) {
    // One factory memory for every run: the copies would cost more than the parse.
    static const SimMemory factory = FactoryMemory();
    static SimMemory memory = factory;
    std::string why;
    if (!ParseState(bytes, memory, why)) {
        Check(!why.empty(), "a refused state file says why");
        Check(memory == factory, "a refused state file leaves the memory alone");
        return;
    }
    const std::vector<uint8_t> again = SerialiseState(memory);
    Check(again.size() == bytes.size() && std::equal(again.begin(), again.end(), bytes.begin()),
          "a state file that is read writes back the same bytes");
    memory = factory;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

void CheckControl(SimKeyboard& keyboard, const std::string& line) {
    const std::vector<std::string> words = Words(line);
    const bool setKey = !words.empty() && words[0] == "set-key";
    // Only set-key is judged against the memory: copying it for every line
    // would cost more than the command.
    const std::optional<SimMemory> before = setKey ? std::optional(keyboard.Memory()) : std::nullopt;
    const std::string answer = ExecuteControl(keyboard, line);
    Check(answer.starts_with("ok") || answer.starts_with("error:"), "an answer starts with ok or error:");
    Check(!answer.empty() && answer.back() == '\n', "an answer ends with a line break");
    if (!setKey)
        return;
    const SimMemory after = keyboard.Memory();
    if (!answer.starts_with("ok")) {
        Check(after == *before, "a refused set-key changes nothing");
        return;
    }
    // The answer was ok, so the five numbers were valid.
    std::vector<long> v;
    for (size_t i = 1; i < words.size(); ++i)
        v.push_back(std::strtol(words[i].c_str(), nullptr, 0));
    Check(v.size() == 5 && v[0] >= 0 && v[0] < 3 && v[1] >= 0 && v[1] < 108, "set-key names a real key");
    SimMemory expected = *before;
    const size_t at = static_cast<size_t>(v[0]) * kKeyMapBankSize + 3 * static_cast<size_t>(v[1]);
    for (size_t i = 0; i < 3; ++i)
        expected.keyMaps[at + i] = static_cast<uint8_t>(v[2 + i]);
    Check(after == expected, "set-key changes exactly its key");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkarn::fuzz::Reader in(data, size);
    const uint8_t mode = in.U8();
    const auto rest = in.Rest();
    if ((mode & 1) == 0) {
        CheckStateFile(rest);
        return 0;
    }
    static SimKeyboard keyboard([] {
        SimOptions options;
        options.recordTraffic = false;
        return options;
    }());
    std::string line;
    for (const uint8_t b : rest) {
        if (b == '\n') {
            CheckControl(keyboard, line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    CheckControl(keyboard, line);
    return 0;
}
