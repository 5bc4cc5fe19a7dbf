// The settings dialog and the process service kept in memory, for tests:
// a dialog runs a script of clicks that the test sets, error messages and
// started programs and opened addresses are recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ConfigDialog.h"
#include "platform/Process.h"

namespace platform::headless {

class ScriptedConfigDialog : public ConfigDialog {
 public:
  // The user's part: changes the model as the user would and clicks
  // through `click`. Without a script the user closes the window.
  using Script = std::function<void(DialogModel& model, const std::function<void(const std::string&)>& click)>;
  void SetScript(Script script) { script_ = std::move(script); }

  void Run(DialogModel& model, const std::function<void(const std::string& name)>& onClick,
           const std::function<void()>& onClose) override;
  // Closes the running dialog as the user would (a script may call it).
  void CloseWindow() override;
  void ShowError(const std::string& message) override { errors.push_back(message); }

  std::vector<std::string> errors;
  int runs = 0;
  bool closedByUser = false;  // the last run ended by closing the window

 private:
  Script script_;
  DialogModel* running_ = nullptr;
  std::function<void()> onClose_;
};

class RecordedProcess : public Process {
 public:
  bool StartHidden(const std::string& commandLine) override {
    started.push_back(commandLine);
    return true;
  }
  bool SelectScreenSaver(const std::string& programPath, const std::string& title) override {
    selected.push_back(programPath);
    return true;
  }
  bool RemoveScreenSaver(const std::string& programPath) override {
    removed.push_back(programPath);
    return true;
  }
  bool OpenUrl(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
  bool OpenFile(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  int ChangeScreenSaverPassword(std::uint64_t parentWindow) override {
    passwordWindows.push_back(parentWindow);
    return -1;
  }

  std::vector<std::string> started, selected, removed, opened;
  std::vector<std::uint64_t> passwordWindows;
};

void InstallConfigDialog();

}  // namespace platform::headless
