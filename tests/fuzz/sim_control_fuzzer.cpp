// Feeds the simulated keyboard the lines of its control socket, one line per
// LF, as the control program or a test would send them:
//   - Every control line gets an answer that starts with "ok" or "error:"
//     and ends with a line break; "set-key" changes exactly the key it names
//     when it answers "ok", and nothing when it refuses.
// The state file has a target of its own (sim_state_fuzzer.cpp): its inputs
// are whole files of 35 KB, which would slow these short sessions down.
#include "fuzz_support.h"

#include "control_server.h"
#include "sim_keyboard.h"
#include "sim_memory.h"

#include <optional>
#include <span>
#include <sstream>
#include <vector>

using namespace pylonet_sim;
using velkarn::fuzz::Check;

namespace {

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
    static SimKeyboard keyboard([] {
        SimOptions options;
        options.recordTraffic = false;
        return options;
    }());
    std::string line;
    for (const uint8_t b : std::span(data, size)) {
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
