#pragma once
// The chips of one field as rows that change one at a time: a new list is
// compared with the shown one by key, so a chip that stays keeps its delegate
// (no replayed entry), a new one is inserted where the list has it, and a
// removed one is first marked leaving so that it can play its exit; the view
// then calls `finishLeaving` and the row goes. A key that comes back while its
// chip is leaving stays.
#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class FocusPresetChipListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // Entries in display order: strings, or maps whose `keyRole` member is the key.
  Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
  Q_PROPERTY(QString keyRole READ keyRole WRITE setKeyRole NOTIFY itemsChanged)

 public:
  enum Role { EntryRole = Qt::UserRole + 1, KeyRole, LeavingRole };

  explicit FocusPresetChipListModel(QObject* parent = nullptr);

  QVariantList items() const { return items_; }
  void setItems(const QVariantList& items);
  QString keyRole() const { return keyRole_; }
  void setKeyRole(const QString& role);

  // The shown keys in row order, leaving ones included (tests, and the view's checks).
  Q_INVOKABLE QStringList keys() const;
  Q_INVOKABLE void finishLeaving(const QString& key);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void itemsChanged();

 private:
  struct Row {
    QString key;
    QVariant entry;
    bool leaving = false;
  };
  QString keyOf(const QVariant& entry) const;
  int rowOf(const QString& key) const;
  void sync();

  QVariantList items_;
  QString keyRole_;
  QList<Row> rows_;
};
