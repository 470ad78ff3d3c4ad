/*
 * Keeps the process-wide folder chooser in one slot and creates the default when shared finds the
 * slot empty.
 */
#include "platform/FolderChooser.h"

#include "platform/linux/WidgetFolderChooser.h"

namespace {
std::shared_ptr<FolderChooser>& sharedSlot() {
  static std::shared_ptr<FolderChooser> slot;
  return slot;
}
}  // namespace

FolderChooser& FolderChooser::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<WidgetFolderChooser>();
  return *slot;
}

// Passing null makes the next shared call create the default again.
void FolderChooser::setShared(std::shared_ptr<FolderChooser> chooser) { sharedSlot() = std::move(chooser); }
