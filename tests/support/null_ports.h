// Null objects of the program's ports, for tests and benchmarks: each takes
// every call, does nothing and reports that nothing happened. A test puts
// one in a slot it must fill but does not watch, or derives a counting fake
// from it and overrides only what it counts.
//
// Thread safety: any thread (they have no state).
#pragma once

#include "app/prompts.h"
#include "device/presence.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/lighting_hooks.h"

namespace velkarn::test {

// Every message box is dismissed, every question answered No, every file
// dialog cancelled.
class NullPrompts : public Prompts {
public:
    void Ok(std::string_view, std::string_view, PromptKind) override {}
    bool YesNo(std::string_view, std::string_view) override { return false; }
    void TopmostOk(std::string_view, std::string_view) override {}
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
};

// A main window that is ready at once and ignores everything: for tests and
// benchmarks that bind the device link but watch only the wire.
class NullPresenceSink : public PresenceSink {
public:
    void KeyboardRemoved() override {}
    void HideMainWindow() override {}
    void KeyboardArrived() override {}
    void PostOpen() override {}
    bool TrayReady() override { return true; }
    void SetTrayIcon(bool, int32_t) override {}
    void ShowMessage(const std::string&) override {}
    void BankToggled(int) override {}
    void StartLightingRefresh() override {}
};

class NullAssignmentDialog : public AssignmentDialog {
public:
    void Run(const KeyTarget&) override {}
    bool IsOpen() const override { return false; }
    void CloseIfOpen() override {}
    void Relocalise(int) override {}
};

// The lighting toggle is off and no key is being painted.
class NullLightingHooks : public LightingHooks {
public:
    void ReadLighting(bool) override {}
    void RefreshPanel() override {}
    void ShowKeyColours() override {}
    bool LightingOn() const override { return false; }
    void PreviewTick() override {}
    void OnSlider(int, int) override {}
    void ResetLighting() override {}
    void LoadUserMode(int) override {}
    void SwitchLightingOff() override {}
    bool PaintingKeys() const override { return false; }
    void PaintKey(int) override {}
    void Relocalise(int) override {}
};

} // namespace velkarn::test
