#pragma once
// The login item as an XDG autostart entry: "<folder>/com.kelvo.app.desktop"
// starting the given executable. The entry is written whole or not at all
// (a temporary file renamed into place). An entry the desktop skips
// (Hidden=true, X-GNOME-Autostart-enabled=false, not an application, no
// program) reads as not registered, but still counts as an entry.
#include "platform/LoginItem.h"

#include <QString>

class XdgAutostartLoginItem : public LoginItem {
 public:
  XdgAutostartLoginItem(QString folder, QString executable);

  // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
  static QString userAutostartFolder();
  static QString runningExecutable();
  // One argument quoted for an Exec value, with the string escapes applied:
  // the text to write after "Exec=".
  static QString execValue(const QString& program);

  QString entryPath() const;
  Status status() const override;
  bool hasEntry() const override;
  QString registerItem() override;
  QString unregisterItem() override;

 private:
  QString folder_;
  QString executable_;
};
