#pragma once
// The blocking rules of one preset as the editor shows them, with the rules
// that decide whether the preset may be saved and the shared wording of a
// preset's rule counts. Pure apart from addApps, which changes only this value.
#include "ui/main/KelvoFocusKeyboardTarget.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct FocusPresetBlockedApp {
  QString bundleID;
  QString appName;
  friend bool operator==(const FocusPresetBlockedApp&, const FocusPresetBlockedApp&) = default;
};

struct FocusPresetForm {
  QList<FocusPresetBlockedApp> blockedApps;
  QSet<QString> excludedSystemAppBundleIDs;
  QStringList blockedDomains;

  // Absent when the preset may be saved; `name` is absent when the editor shows no name field.
  std::optional<QString> saveIssue(const std::optional<QString>& name, bool websiteBlockingEnabled) const;
  // Appends the apps not yet listed, in input order; a known bundle identifier keeps its place and name.
  void addApps(const QList<FocusPresetBlockedApp>& apps);
  static QString summary(int appCount, int siteCount, int turnedOffSystemApps);
  std::optional<QString> systemAppsNote() const;

  // The editor's focusable controls in on-screen order, for the owner's keyboard ring.
  struct RingShape {
    bool hasNameField = false;
    bool isReadOnly = false;
    bool hasChooseApps = false;  // a read-only form offers "Choose apps to block"
    bool hasFooter = false;
    bool isSaveLocked = false;   // a disabled Save cannot take focus
    KelvoFocusKeyboardTarget cancelTarget = KelvoFocusKeyboardTarget::plain(KelvoFocusKeyboardTarget::cancelNewPreset);
  };
  QList<KelvoFocusKeyboardTarget> focusRing(const RingShape& shape) const;
};

// The form as QML sees it. The home screen fills it from its draft; the view
// binds to it and never changes it.
class FocusPresetFormModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Each entry: {bundleID, appName}.
  Q_PROPERTY(QVariantList blockedApps READ blockedApps WRITE setBlockedApps NOTIFY changed)
  Q_PROPERTY(QStringList blockedDomains READ blockedDomains WRITE setBlockedDomains NOTIFY changed)
  Q_PROPERTY(QStringList excludedSystemAppBundleIDs READ excludedSystemAppBundleIDs WRITE setExcludedSystemAppBundleIDs
                 NOTIFY changed)
  Q_PROPERTY(QString systemAppsNote READ systemAppsNoteText NOTIFY changed)
  Q_PROPERTY(QString summary READ summaryText NOTIFY changed)

 public:
  explicit FocusPresetFormModel(QObject* parent = nullptr) : QObject(parent) {}

  const FocusPresetForm& form() const { return form_; }
  void setForm(FocusPresetForm form);

  QVariantList blockedApps() const;
  void setBlockedApps(const QVariantList& apps);
  QStringList blockedDomains() const { return form_.blockedDomains; }
  void setBlockedDomains(const QStringList& domains);
  QStringList excludedSystemAppBundleIDs() const;
  void setExcludedSystemAppBundleIDs(const QStringList& ids);
  QString systemAppsNoteText() const { return form_.systemAppsNote().value_or(QString()); }
  QString summaryText() const;

  // An undefined or null name stands for "no name field"; the result is empty when saving may go ahead.
  Q_INVOKABLE QString saveIssue(const QVariant& name, bool websiteBlockingEnabled) const;
  Q_INVOKABLE void addApps(const QVariantList& apps);
  Q_INVOKABLE static QString summaryFor(int appCount, int siteCount, int turnedOffSystemApps) {
    return FocusPresetForm::summary(appCount, siteCount, turnedOffSystemApps);
  }

 signals:
  void changed();

 private:
  static QList<FocusPresetBlockedApp> appsFrom(const QVariantList& apps);
  FocusPresetForm form_;
};
