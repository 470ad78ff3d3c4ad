#include "ui/kit/KelvoRowsModel.h"

KelvoRowsModel::KelvoRowsModel(QObject* parent) : QAbstractListModel(parent) {}

QVariant KelvoRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || role != rowRole) return {};
  return rows_[index.row()];
}

QVariantList KelvoRowsModel::rows() const {
  QVariantList out;
  out.reserve(rows_.size());
  for (const QVariantMap& row : rows_) out.append(row);
  return out;
}

void KelvoRowsModel::setIdKey(const QString& key) {
  if (key == idKey_) return;
  idKey_ = key;
  emit idKeyChanged();
}

void KelvoRowsModel::setScope(const QVariant& scope) {
  if (scope == scope_) return;
  scope_ = scope;
  if (creating_) rowsScope_ = scope;
  emit scopeChanged();
}

void KelvoRowsModel::setRows(const QVariantList& rows) {
  QList<QVariantMap> next;
  next.reserve(rows.size());
  for (const QVariant& row : rows) next.append(row.toMap());

  if (creating_) rowsScope_ = scope_;
  if (scope_ != rowsScope_) {
    rowsScope_ = scope_;
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    emit rowsChanged();
    return;
  }

  bool changed = false;
  QSet<QString> nextIDs;
  for (const QVariantMap& row : next) nextIDs.insert(idOf(row));
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (nextIDs.contains(idOf(rows_[i]))) continue;
    beginRemoveRows({}, int(i), int(i));
    rows_.removeAt(i);
    endRemoveRows();
    changed = true;
  }
  for (qsizetype i = 0; i < next.size(); ++i) {
    const QString id = idOf(next[i]);
    qsizetype at = -1;
    for (qsizetype j = i; j < rows_.size(); ++j) {
      if (idOf(rows_[j]) == id) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      beginInsertRows({}, int(i), int(i));
      rows_.insert(i, next[i]);
      endInsertRows();
      changed = true;
      continue;
    }
    if (at != i) {
      beginMoveRows({}, int(at), int(at), {}, int(i));
      rows_.move(at, i);
      endMoveRows();
      changed = true;
    }
    if (rows_[i] != next[i]) {
      rows_[i] = next[i];
      emit dataChanged(index(int(i)), index(int(i)), {rowRole});
      changed = true;
    }
  }
  // Left over only when the old list held an id twice.
  if (rows_.size() > next.size()) {
    beginRemoveRows({}, int(next.size()), int(rows_.size() - 1));
    rows_.resize(next.size());
    endRemoveRows();
    changed = true;
  }
  if (changed) emit rowsChanged();
}
