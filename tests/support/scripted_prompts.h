// A prompts object for tests: every message box and file dialog is recorded,
// Yes/No boxes answer `yes`, and file dialogs take their answers from `paths`
// in order (nothing once it is empty). No test ever waits for a person.
//
// Test-thread only.
#pragma once

#include "app/prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkarn::test {

struct PromptCall {
    std::string kind; // "ok", "yesno", "topmost", "open", "save"
    std::string text;
    FileDialogRequest request;
    PromptKind icon = PromptKind::kInformation; // of "ok" boxes
};

class ScriptedPrompts final : public Prompts {
public:
    void Ok(std::string_view text, std::string_view, PromptKind kind) override {
        calls.push_back({"ok", std::string(text), {}, kind});
        if (onOk)
            onOk();
    }
    bool YesNo(std::string_view text, std::string_view) override {
        calls.push_back({"yesno", std::string(text), {}});
        return yes;
    }
    void TopmostOk(std::string_view text, std::string_view) override {
        calls.push_back({"topmost", std::string(text), {}});
        if (onTopmost)
            onTopmost();
    }
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override {
        calls.push_back({"open", {}, request});
        return Next();
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override {
        calls.push_back({"save", {}, request});
        return Next();
    }

    // The texts of the message boxes shown, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& call : calls)
            if (call.kind == "ok" || call.kind == "topmost" || call.kind == "yesno")
                out.push_back(call.kind + ":" + call.text);
        return out;
    }

    std::deque<std::optional<std::string>> paths; // answers of the file dialogs
    bool yes = false;
    std::vector<PromptCall> calls;
    std::function<void()> onTopmost;
    // Runs while an OK box is up, as the event loop of a real one would.
    std::function<void()> onOk;

private:
    std::optional<std::string> Next() {
        if (paths.empty())
            return std::nullopt;
        auto path = paths.front();
        paths.pop_front();
        return path;
    }
};

// The texts of the boxes shown, without their kind.
inline std::vector<std::string> Texts(const ScriptedPrompts& prompts) {
    std::vector<std::string> out;
    for (const auto& call : prompts.calls)
        if (call.kind == "ok" || call.kind == "topmost" || call.kind == "yesno")
            out.push_back(call.text);
    return out;
}

} // namespace velkarn::test
