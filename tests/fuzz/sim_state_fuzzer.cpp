// Feeds the simulated keyboard's state file reader whatever a damaged or
// hand-edited state file could hold:
//   - A state file is either refused, saying why and leaving the memory as it
//     was, or read whole: written back it gives the same bytes.
#include "fuzz_support.h"

#include "sim_memory.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using namespace pylonet_sim;
using velkarn::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // One factory memory for every run: the copies would cost more than the parse.
    static const SimMemory factory = FactoryMemory();
    static SimMemory memory = factory;
    std::string why;
    if (!ParseState(bytes, memory, why)) {
        Check(!why.empty(), "a refused state file says why");
        Check(memory == factory, "a refused state file leaves the memory alone");
        return 0;
    }
    const std::vector<uint8_t> again = SerialiseState(memory);
    Check(again.size() == bytes.size() && std::equal(again.begin(), again.end(), bytes.begin()),
          "a state file that is read writes back the same bytes");
    memory = factory;
    return 0;
}
