/*
 * Shows an alert request as one blocking message box and returns the clicked button's index in the
 * request's list, or -1 when it is dismissed.
 */
#include "platform/linux/WidgetAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int WidgetAlerts::runModal(const AlertRequest& alert) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (alert.style == AlertRequest::Style::warning) icon = QMessageBox::Warning;
  if (alert.style == AlertRequest::Style::critical) icon = QMessageBox::Critical;

  QMessageBox box(icon, QApplication::applicationDisplayName(), alert.message);
  box.setInformativeText(alert.informativeText);
  // Outside data never becomes markup.
  box.setTextFormat(Qt::PlainText);
  // Kept in request order, since QMessageBox arranges buttons on screen by role.
  QList<QAbstractButton*> buttons;
  for (const QString& title : alert.buttons) {
    // The list is empty only for the first title, so just that one accepts.
    QPushButton* button = box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (buttons.isEmpty()) box.setDefaultButton(button);
    buttons << button;
  }
  // Escape answers no button at all rather than the last one.
  QPushButton* dismiss = box.addButton(QMessageBox::Cancel);
  dismiss->hide();
  box.setEscapeButton(dismiss);

  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
  // With two titles the result is 0 or 1; the hidden Cancel is not in `buttons`, so indexOf gives
  // -1.
  return int(buttons.indexOf(box.clickedButton()));
}
