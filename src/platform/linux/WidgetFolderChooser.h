#pragma once
// The folder chooser as a QFileDialog of its own: folders only, one at a time,
// no new folders, links resolved.
#include "platform/FolderChooser.h"

class WidgetFolderChooser : public FolderChooser {
 public:
  std::function<void()> chooseFolder(const FolderChooserRequest& request, Done done) override;
};
