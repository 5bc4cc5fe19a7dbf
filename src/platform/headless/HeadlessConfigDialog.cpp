#include "platform/headless/HeadlessConfigDialog.h"

#include <memory>

#include "platform/Service.h"

namespace platform::headless {

void ScriptedConfigDialog::Run(DialogModel& model, const std::function<void(const std::string& name)>& onClick,
                               const std::function<void()>& onClose) {
  ++runs;
  closedByUser = false;
  if (script_) {
    script_(model, [&](const std::string& name) {
      if (!model.closed) onClick(name);
    });
  }
  if (!model.closed) {
    closedByUser = true;
    onClose();
  }
}

void InstallConfigDialog() {
  Service<ConfigDialog>::Install(std::make_unique<ScriptedConfigDialog>());
  Service<Process>::Install(std::make_unique<RecordedProcess>());
}

}  // namespace platform::headless
