#pragma once
// The Linux platform profile of the browsers' data folders. The history
// suggestions name browsers by their own raw values ("chrome", "brave", …);
// here each is paired with the folders that hold its profiles on Linux: below
// the XDG config folder for the distribution or vendor package, and inside the
// Flatpak and Snap sandboxes' own homes. Browsers that do not exist on Linux
// (and Safari) have no row.
#include <QList>
#include <QString>
#include <QStringList>

namespace LinuxBrowserDataFolders {

struct Sandboxed {
  QString appID;   // Flatpak application id, or snap name
  QString folder;  // below the sandbox's config folder
};

struct Row {
  QString browser;               // the suggestions' browser raw value
  QStringList configFolders;     // below $XDG_CONFIG_HOME
  QList<Sandboxed> flatpaks;     // ~/.var/app/<id>/config/<folder>
  QList<Sandboxed> snaps;        // ~/snap/<name>/<folder>
};

const QList<Row>& table();

// Every candidate data folder of the browser, in order: package, Flatpak, Snap.
// Paths only; whether they exist is for the caller to ask.
QStringList candidateFolders(const QString& browser, const QString& homeDirectory, const QString& configHome);

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString configHome(const QString& homeDirectory);

}  // namespace LinuxBrowserDataFolders
