// An update system that records what the firmware update dialog asked of it
// ("boot", "start <path> in <folder>") and answers as told, so tests run
// Update without a keyboard or a child process.
//
// Test-thread only.
#pragma once

#include "ui/logic/update_rules.h"

#include <string>
#include <vector>

namespace velkarn::test {

class RecordingUpdateSystem final : public UpdateSystem {
public:
    int32_t EnterBootLoader() override {
        events.push_back("boot");
        return bootResult;
    }
    bool StartProgram(const std::string& path, const std::string& folder) override {
        events.push_back("start " + path + " in " + folder);
        return startWorks;
    }

    int32_t bootResult = 1;
    bool startWorks = true;
    std::vector<std::string> events;
};

} // namespace velkarn::test
