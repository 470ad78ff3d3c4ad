#pragma once
// The user defaults database: typed property-list values by key.
//
// Values are PropertyList values (see PropertyList.h). Reading an absent key
// gives an invalid QVariant; the typed helpers answer std::nullopt for an absent
// key or a value of another kind, so "absent" and "present but false/0" stay apart.
// Live: SqliteUserDefaults (platform/linux/SqliteUserDefaults.h), which imports
// the property-list file of FileUserDefaults once; fake: InMemoryUserDefaults
// (platform/fake/InMemoryUserDefaults.h).
#include <QDateTime>
#include <QMap>
#include <functional>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  virtual QVariant object(const QString& key) const = 0;
  // Stores a property-list value; an invalid QVariant removes the key.
  virtual void set(const QString& key, const QVariant& value) = 0;
  virtual void remove(const QString& key) = 0;
  virtual QStringList keys() const = 0;
  // Makes every earlier write durable (batch contributors write first).
  virtual bool synchronize() {
    runBatchContributors();
    return true;
  }
  // True when writes reach the disk in batches, so that owners of large values
  // may write them with the batch instead of on every change.
  virtual bool batchesWrites() const { return false; }
  // Work that stores its pending values just before each batch is written.
  int addBatchContributor(std::function<void()> write);
  void removeBatchContributor(int token);
  // A contributor has values waiting: the next batch comes at most `seconds` from now.
  virtual void requestBatch(double seconds) { (void)seconds; }

  // False while changes do not reach the disk (the store could not be opened or
  // written): the user is told that changes are not being kept.
  virtual bool isSavingChanges() const { return true; }
  // Called on the main thread whenever isSavingChanges() changes.
  int addSavingObserver(std::function<void()> changed);
  void removeSavingObserver(int token);

  bool contains(const QString& key) const { return object(key).isValid(); }
  std::optional<QByteArray> data(const QString& key) const;
  std::optional<QString> string(const QString& key) const;
  std::optional<qint64> integer(const QString& key) const;
  std::optional<double> real(const QString& key) const;
  std::optional<bool> boolean(const QString& key) const;
  std::optional<QDateTime> date(const QString& key) const;
  std::optional<QVariantList> array(const QString& key) const;
  std::optional<QStringList> stringArray(const QString& key) const;
  std::optional<QVariantMap> dictionary(const QString& key) const;

  // Foundation-style readers: a missing or mistyped value reads as false / 0.
  bool boolValue(const QString& key) const { return boolean(key).value_or(false); }
  qint64 integerValue(const QString& key) const { return integer(key).value_or(0); }

  // The program's database: the live store, or whatever a test or a test
  // driver installed with setStandard().
  static UserDefaults& standard();
  static void setStandard(std::shared_ptr<UserDefaults> defaults);

 protected:
  void runBatchContributors();
  void notifySavingObservers();

 private:
  QMap<int, std::function<void()>> contributors_;
  QMap<int, std::function<void()>> savingObservers_;
  int nextContributor_ = 1;
};
