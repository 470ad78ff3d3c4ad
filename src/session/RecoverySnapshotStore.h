#pragma once
// Where the sealed session snapshot is kept. It is rewritten every second of a
// session, so it lives in its own small file beside the settings file (replaced
// atomically) rather than in the settings: a crash mid-write can never cost the
// user's other settings, and each write stays cheap.
#include <QByteArray>
#include <QString>
#include <optional>

class UserDefaults;

class RecoverySnapshotStore {
 public:
  virtual ~RecoverySnapshotStore() = default;
  virtual std::optional<QByteArray> read() const = 0;
  virtual bool write(const QByteArray& envelope) = 0;
  virtual void remove() = 0;
};

class FileRecoverySnapshotStore : public RecoverySnapshotStore {
 public:
  // The user-defaults key under which earlier editions kept the snapshot.
  static inline const QString kLegacyDefaultsKey = QStringLiteral("activeSessionSnapshot");

  explicit FileRecoverySnapshotStore(QString path);
  std::optional<QByteArray> read() const override;
  bool write(const QByteArray& envelope) override;
  void remove() override;

  // Moves a snapshot that an earlier edition left in the settings into the file.
  void adoptLegacySnapshot(UserDefaults& defaults);

  const QString& path() const { return path_; }
  // "activeSessionSnapshot" beside the settings file.
  static QString defaultPath();

 private:
  QString path_;
};
