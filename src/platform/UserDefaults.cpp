#include "platform/UserDefaults.h"

#include "platform/PropertyList.h"
#include "platform/Clock.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/SqliteUserDefaults.h"

#include <QCoreApplication>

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
                                                     FileUserDefaults::defaultPath(), SqliteUserDefaults::kBatchInterval,
                                                     SqliteUserDefaults::standardPolicy());
    // Quitting writes the last batch; a termination signal quits through the same path.
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak = std::weak_ptr<SqliteUserDefaults>(live)] {
        if (auto store = weak.lock()) store->synchronize();
      });
    slot = live;
  }
  return *slot;
}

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

int UserDefaults::addSavingObserver(std::function<void()> changed) {
  const int token = nextContributor_++;
  savingObservers_.insert(token, std::move(changed));
  return token;
}

void UserDefaults::removeSavingObserver(int token) { savingObservers_.remove(token); }

void UserDefaults::notifySavingObservers() {
  const auto snapshot = savingObservers_;
  for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
    if (savingObservers_.contains(it.key())) it.value()();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) { standardSlot() = std::move(defaults); }
