#pragma once
// The Linux desktop's transient system interface: programs that briefly take
// the front for the panel, notifications, the screen lock and password prompts
// and must never be treated as blocked. Desktop-entry ids, given both bare and
// with their ".desktop" suffix so either form of an id matches.
#include <QSet>
#include <QString>
#include <QStringList>

namespace TransientSystemUI {

enum class Role { panel, notificationDaemon, screenLocker, polkitAgent };

struct Entry {
  Role role;
  QString desktopEntryID;  // without ".desktop"
};

// The profile table, in a fixed order.
const QList<Entry>& linuxProfile();
// Every id of the table, bare and with ".desktop".
const QSet<QString>& linuxDesktopEntryIDs();

}  // namespace TransientSystemUI
