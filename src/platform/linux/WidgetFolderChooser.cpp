#include "platform/linux/WidgetFolderChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <memory>

std::function<void()> WidgetFolderChooser::chooseFolder(const FolderChooserRequest& request, Done done) {
  // No parent: the chooser stands on its own rather than over the asking window.
  auto* dialog = new QFileDialog(nullptr, request.message, request.startDirectory);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  // ReadOnly hides "New Folder" (and renaming), so nothing is created from here.
  dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);

  auto pending = std::make_shared<Done>(std::move(done));
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, pending](int result) {
    Done answer = std::exchange(*pending, nullptr);
    if (!answer) return;
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
      answer(std::nullopt);
      return;
    }
    const QString resolved = QFileInfo(chosen.first()).canonicalFilePath();
    answer(resolved.isEmpty() ? chosen.first() : resolved);
  });
  dialog->show();
  dialog->raise();
  dialog->activateWindow();

  QPointer<QFileDialog> guard(dialog);
  return [guard, pending] {
    *pending = nullptr;
    if (guard) guard->close();
  };
}
