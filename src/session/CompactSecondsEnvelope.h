#pragma once
// The focus history's totals by day and by hour are tens of thousands of
// pairs; going through QJsonDocument to read or write them was most of a
// launch's reading and most of every batch. This reads and writes the one
// form the stores write for them, {"payload":{"key":seconds,...},"version":1}
// with plain keys and whole numbers, byte for byte as QJsonDocument writes it,
// and declines everything else, which then takes the general path.
#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <optional>

namespace CompactSecondsEnvelope {

// The map in bytes of exactly that form, or nothing (the general reader decides).
std::optional<QMap<QString, qint64>> read(QByteArrayView bytes);

// The envelope of a map whose keys and values the form above can carry, or nothing.
std::optional<QByteArray> write(const QMap<QString, qint64>& map);

}  // namespace CompactSecondsEnvelope
