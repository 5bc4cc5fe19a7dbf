/*
 * Plays a settings dialog from a script: Run hands the script a click function that goes quiet
 * once the model is closed, and keeps model and close handler for CloseWindow until it returns.
 */
#include "platform/headless/HeadlessConfigDialog.h"

#include <memory>

#include "platform/Service.h"

namespace platform::headless {

void ScriptedConfigDialog::Run(DialogModel& model, const std::function<void(const std::string& name)>& onClick,
                               const std::function<void()>& onClose) {
  ++runs;
  closedByUser = false;
  running_ = &model;
  onClose_ = onClose;
  if (script_) {
    script_(model, [&](const std::string& name) {
      if (!model.closed) onClick(name);
    });
  }
  // Does nothing if the model is already closed, so a dialog closed through a click keeps
  // closedByUser false.
  CloseWindow();
  running_ = nullptr;
  onClose_ = nullptr;
}

void ScriptedConfigDialog::CloseWindow() {
  if (!running_ || running_->closed) return;
  closedByUser = true;
  onClose_();
  running_->closed = true;
}

void InstallConfigDialog() {
  Service<ConfigDialog>::Install(std::make_unique<ScriptedConfigDialog>());
  Service<Process>::Install(std::make_unique<RecordedProcess>());
}

}  // namespace platform::headless
