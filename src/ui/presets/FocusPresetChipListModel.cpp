#include "ui/presets/FocusPresetChipListModel.h"

#include <QSet>

FocusPresetChipListModel::FocusPresetChipListModel(QObject* parent) : QAbstractListModel(parent) {}

void FocusPresetChipListModel::setItems(const QVariantList& items) {
  items_ = items;
  sync();
  emit itemsChanged();
}

void FocusPresetChipListModel::setKeyRole(const QString& role) {
  if (keyRole_ == role) return;
  keyRole_ = role;
  // Keys mean something else now: start over.
  beginResetModel();
  rows_.clear();
  endResetModel();
  sync();
  emit itemsChanged();
}

QString FocusPresetChipListModel::keyOf(const QVariant& entry) const {
  if (keyRole_.isEmpty()) return entry.toString();
  return entry.toMap().value(keyRole_).toString();
}

int FocusPresetChipListModel::rowOf(const QString& key) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_.at(i).key == key) return i;
  return -1;
}

void FocusPresetChipListModel::sync() {
  // The wanted keys in order, each once.
  QList<QPair<QString, QVariant>> wanted;
  QSet<QString> wantedKeys;
  for (const QVariant& entry : std::as_const(items_)) {
    const QString key = keyOf(entry);
    if (wantedKeys.contains(key)) continue;
    wantedKeys.insert(key);
    wanted.append({key, entry});
  }

  // Rows no longer wanted start leaving where they are.
  for (int i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    if (!row.leaving && !wantedKeys.contains(row.key)) {
      row.leaving = true;
      const QModelIndex at = index(i);
      emit dataChanged(at, at, {LeavingRole});
    }
  }

  // Walk the wanted list; `cursor` is the row where the next wanted key belongs.
  int cursor = 0;
  for (const auto& [key, entry] : wanted) {
    // Leaving rows before the place stay where they are.
    while (cursor < rows_.size() && rows_.at(cursor).leaving && !wantedKeys.contains(rows_.at(cursor).key)) ++cursor;
    const int found = rowOf(key);
    if (found < 0) {
      beginInsertRows({}, cursor, cursor);
      rows_.insert(cursor, Row{key, entry, false});
      endInsertRows();
    } else {
      if (found != cursor) {
        // Found after the place (a reorder): bring it here.
        beginMoveRows({}, found, found, {}, found > cursor ? cursor : cursor + 1);
        rows_.move(found, cursor);
        endMoveRows();
      }
      Row& row = rows_[cursor];
      QList<int> changed;
      if (row.entry != entry) {
        row.entry = entry;
        changed << EntryRole;
      }
      if (row.leaving) {
        row.leaving = false;
        changed << LeavingRole;
      }
      if (!changed.isEmpty()) {
        const QModelIndex at = index(cursor);
        emit dataChanged(at, at, changed);
      }
    }
    ++cursor;
  }
}

QStringList FocusPresetChipListModel::keys() const {
  QStringList out;
  for (const Row& row : rows_) out << row.key;
  return out;
}

void FocusPresetChipListModel::finishLeaving(const QString& key) {
  const int row = rowOf(key);
  // Only a row still leaving goes: one that came back in the meantime stays.
  if (row < 0 || !rows_.at(row).leaving) return;
  beginRemoveRows({}, row, row);
  rows_.removeAt(row);
  endRemoveRows();
}

int FocusPresetChipListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FocusPresetChipListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
    case EntryRole: return row.entry;
    case KeyRole: return row.key;
    case LeavingRole: return row.leaving;
    default: return {};
  }
}

QHash<int, QByteArray> FocusPresetChipListModel::roleNames() const {
  return {{EntryRole, "entry"}, {KeyRole, "key"}, {LeavingRole, "isLeaving"}};
}
