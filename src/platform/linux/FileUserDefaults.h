#pragma once
#include "platform/UserDefaults.h"

// One XML property-list file for the program's domain, as earlier editions kept
// it (the live store imports it once; see SqliteUserDefaults.h). Writes are
// coalesced to one atomic file replacement per event-loop turn (QSaveFile, mode
// 0600), and flushed at once when there is no event loop and on destruction. An
// unreadable file is moved aside; when it cannot be, nothing is ever written.
class FileUserDefaults : public UserDefaults {
 public:
  explicit FileUserDefaults(QString path);
  ~FileUserDefaults() override;

  QVariant object(const QString& key) const override { return values_.value(key); }
  void set(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  QStringList keys() const override { return values_.keys(); }
  bool synchronize() override;
  bool isWritable() const { return !readOnly_; }

  const QString& path() const { return path_; }
  // The file of the program's domain under the XDG config folder.
  static QString defaultPath();

 private:
  void scheduleFlush();

  QString path_;
  QVariantMap values_;
  bool dirty_ = false;
  bool flushScheduled_ = false;
  bool saveFailureReported_ = false;
  bool readOnly_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
