#include "platform/UserDefaults.h"

#include "platform/Clock.h"
#include "platform/PrivateFolder.h"
#include "platform/PropertyList.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Data) return std::nullopt;
  return v.toByteArray();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::String) return std::nullopt;
  return v.toString();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
  const QVariant v = object(key);
  switch (PropertyList::kindOf(v)) {
    case PropertyList::Kind::Integer: return v.toLongLong();
    case PropertyList::Kind::Real: return qint64(v.toDouble());
    case PropertyList::Kind::Boolean: return v.toBool() ? 1 : 0;
    default: return std::nullopt;
  }
}

std::optional<double> UserDefaults::real(const QString& key) const {
  const QVariant v = object(key);
  switch (PropertyList::kindOf(v)) {
    case PropertyList::Kind::Integer:
    case PropertyList::Kind::Real: return v.toDouble();
    case PropertyList::Kind::Boolean: return v.toBool() ? 1.0 : 0.0;
    default: return std::nullopt;
  }
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
  const QVariant v = object(key);
  switch (PropertyList::kindOf(v)) {
    case PropertyList::Kind::Boolean: return v.toBool();
    case PropertyList::Kind::Integer: return v.toLongLong() != 0;
    case PropertyList::Kind::Real: return v.toDouble() != 0.0;
    default: return std::nullopt;
  }
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Date) return std::nullopt;
  return v.toDateTime();
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Array) return std::nullopt;
  return v.toList();
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
  const auto list = array(key);
  if (!list) return std::nullopt;
  QStringList out;
  for (const auto& item : *list) {
    if (PropertyList::kindOf(item) != PropertyList::Kind::String) return std::nullopt;
    out.append(item.toString());
  }
  return out;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
  const QVariant v = object(key);
  if (PropertyList::kindOf(v) != PropertyList::Kind::Dictionary) return std::nullopt;
  return v.toMap();
}

namespace {
std::shared_ptr<UserDefaults>& standardSlot() {
  static std::shared_ptr<UserDefaults> slot;
  return slot;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  auto& slot = standardSlot();
  if (!slot) {
    auto live = std::make_shared<SqliteUserDefaults>(SqliteUserDefaults::defaultPath(), Clock::shared(),
                                                     FileUserDefaults::defaultPath());
    // Quitting writes the last batch; a termination signal quits through the same path.
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak = std::weak_ptr<SqliteUserDefaults>(live)] {
        if (auto store = weak.lock()) store->synchronize();
      });
    slot = live;
  }
  return *slot;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) { standardSlot() = std::move(defaults); }

int UserDefaults::addBatchContributor(std::function<void()> write) {
  const int token = nextContributor_++;
  contributors_.insert(token, std::move(write));
  return token;
}

void UserDefaults::removeBatchContributor(int token) { contributors_.remove(token); }

void UserDefaults::runBatchContributors() {
  // A contributor may add or remove contributors; run those present now.
  const auto snapshot = contributors_;
  for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
    if (contributors_.contains(it.key())) it.value()();
}

// ---------------------------------------------------------------- in memory

void InMemoryUserDefaults::set(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    values_.remove(key);
    return;
  }
  values_.insert(key, value);
}

// ---------------------------------------------------------------- file

FileUserDefaults::FileUserDefaults(QString path) : path_(std::move(path)) {
  QFile file(path_);
  if (!file.exists()) return;
  std::optional<QVariantMap> parsed;
  if (file.open(QIODevice::ReadOnly)) parsed = PropertyList::fromXml(file.readAll());
  if (parsed) {
    values_ = *parsed;
    return;
  }
  // Move the unreadable file aside so that the next save cannot replace it. A
  // rename needs no read access, and an earlier set-aside file is left alone.
  file.close();
  if (QFile::rename(path_, SqliteUserDefaults::asidePath(path_))) {
    SystemLog::write(QStringLiteral("Kelvo could not read its settings file; a copy was kept beside it."));
    return;
  }
  // What could not be set aside is never replaced: this run keeps its settings in memory.
  readOnly_ = true;
  SystemLog::write(QStringLiteral(
      "Kelvo could not read its settings file and could not set it aside; settings start empty and are not saved in this run."));
}

FileUserDefaults::~FileUserDefaults() {
  *alive_ = false;
  synchronize();
}

QString FileUserDefaults::defaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/kelvo/com.kelvo.app.plist");
}

void FileUserDefaults::set(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    remove(key);
    return;
  }
  if (!PropertyList::isValid(value)) return;  // not storable; like the platform, refuse it
  values_.insert(key, value);
  scheduleFlush();
}

void FileUserDefaults::remove(const QString& key) {
  if (values_.remove(key) > 0) scheduleFlush();
}

void FileUserDefaults::scheduleFlush() {
  dirty_ = true;
  if (flushScheduled_) return;
  if (!QCoreApplication::instance()) {
    synchronize();
    return;
  }
  flushScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
    const auto still = alive.lock();
    if (!still || !*still) return;
    flushScheduled_ = false;
    synchronize();
  });
}

bool FileUserDefaults::synchronize() {
  runBatchContributors();
  if (!dirty_) return true;
  if (readOnly_) return false;
  const QFileInfo info(path_);
  PrivateFolder::ensure(info.absolutePath());
  QSaveFile file(path_);
  bool saved = file.open(QIODevice::WriteOnly);
  if (saved) {
    // Only the user may read the settings; set before any byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(PropertyList::toXml(values_));
    saved = file.commit();
  }
  if (!saved) {
    // Changes stay in memory and go out with the next save; said once per run of failures.
    if (!saveFailureReported_)
      SystemLog::write(QStringLiteral("Kelvo could not save its settings file; changes are kept until a later save succeeds."));
    saveFailureReported_ = true;
    return false;
  }
  saveFailureReported_ = false;
  dirty_ = false;
  return true;
}
