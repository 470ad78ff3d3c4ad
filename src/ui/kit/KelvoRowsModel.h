#pragma once
// A list of rows, each a map with an identity, for a Repeater or ListView
// (role "row"). Giving it a new list changes only what changed: rows that
// left are removed, new ones inserted, moved ones moved, and a row whose map
// differs gets dataChanged; a row that stays keeps its delegate and with it
// the delegate's own state (hover, animations). A change of `scope` (the list
// stands for something else now) replaces the whole list at the next rows.
// Main thread only.
#include <QAbstractListModel>
#include <QSet>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class KelvoRowsModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
  // The key of each row's identity.
  Q_PROPERTY(QString idKey READ idKey WRITE setIdKey NOTIFY idKeyChanged)
  Q_PROPERTY(QVariant scope READ scope WRITE setScope NOTIFY scopeChanged)
  Q_PROPERTY(int count READ count NOTIFY rowsChanged)

 public:
  enum Role { rowRole = Qt::UserRole + 1 };

  explicit KelvoRowsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{rowRole, "row"}}; }

  QVariantList rows() const;
  void setRows(const QVariantList& rows);
  // The same as setRows, for callers in C++.
  void update(const QVariantList& rows) { setRows(rows); }
  QString idKey() const { return idKey_; }
  void setIdKey(const QString& key);
  QVariant scope() const { return scope_; }
  void setScope(const QVariant& scope);
  int count() const { return int(rows_.size()); }
  QVariantMap rowAt(int row) const { return rows_.value(row); }

  // Rows and scope given while QML creates the model belong together, whatever their order.
  void classBegin() override { creating_ = true; }
  void componentComplete() override { creating_ = false; }

 signals:
  void rowsChanged();
  void idKeyChanged();
  void scopeChanged();

 private:
  QString idOf(const QVariantMap& row) const { return row.value(idKey_).toString(); }

  QList<QVariantMap> rows_;
  QString idKey_ = QStringLiteral("id");
  QVariant scope_;
  QVariant rowsScope_;  // the scope the current rows were given under
  bool creating_ = false;
};
