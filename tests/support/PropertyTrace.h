#pragma once
// The values one property of an object takes, one per change. A view test
// reads it to tell a transition that passed between its ends from a switch
// that jumped, without sleeping or reading a clock.
#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

class PropertyTrace : public QObject {
  Q_OBJECT
 public:
  PropertyTrace(QObject* target, const char* name) : target_(target), name_(name) {
    const QMetaObject* meta = target->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0) {
      qWarning("PropertyTrace: %s has no property %s", meta->className(), name);
      return;
    }
    const QMetaProperty property = meta->property(index);
    QMetaObject::connect(target, property.notifySignalIndex(), this, metaObject()->indexOfSlot("sample()"));
  }

  QList<double> values;

  // A value strictly between the two ends (in either order) was taken.
  bool passedBetween(double from, double to) const {
    const double low = std::min(from, to) + 1e-6;
    const double high = std::max(from, to) - 1e-6;
    for (double v : values)
      if (v > low && v < high) return true;
    return false;
  }
  void clear() { values.clear(); }

 public slots:
  void sample() {
    if (target_) values << target_->property(name_.constData()).toDouble();
  }

 private:
  QPointer<QObject> target_;
  QByteArray name_;
};
