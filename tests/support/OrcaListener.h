#pragma once
// Debian's Orca screen reader on a test's own desktop and buses
// (ScreenReaderBus), with what it speaks read as it speaks it: its debug log's
// "SPEECH OUTPUT" lines, which tests/app/orca_listen.py writes line by line
// to its output, with no speech server behind them. A test marks where a
// step begins and waits until Orca has said what the step must make it say.
#include <QElapsedTimer>
#include <algorithm>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "support/ScreenReaderBus.h"

class OrcaListener {
 public:
  // Why Orca cannot run here, or empty.
  static QString missing() {
    if (QProcess::execute(ScreenReaderBus::python(), {QStringLiteral("-c"), QStringLiteral("import orca.orca")}) != 0)
      return QStringLiteral("orca missing; scripts/deps.sh installs it");
    return {};
  }

  ~OrcaListener() { stop(); }

  // Starts Orca with `launcher` (orca_listen.py) in `env`, its settings and
  // folders in a temporary folder of its own, and waits until it has said it
  // is on: from then on it follows the focus.
  bool start(const QString& launcher, QProcessEnvironment env, int ms, QString* why) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.insert(QString::fromLatin1(name), home_.filePath(QString::fromLatin1(name).toLower()));
    orca_.setProcessEnvironment(env);
    orca_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&orca_, &QProcess::readyReadStandardOutput, [this] { read(); });
    orca_.start(ScreenReaderBus::python(), {launcher, home_.filePath(QStringLiteral("orca"))});
    if (!waitToSay({QStringLiteral("Screen reader on.")}, 0, ms)) {
      *why = QStringLiteral("Orca did not start: ") + log_.join(QLatin1Char('\n')).right(2000);
      return false;
    }
    // Orca says it is on before it starts reading events: what the program
    // raises in between waits in Orca's queue, and some of it is never
    // taken (a notification shown then went unsaid). A user's Orca is long
    // past that; the test waits for it too.
    const auto reading = [this] {
      return std::any_of(log_.cbegin(), log_.cend(),
                         [](const QString& line) { return line.endsWith(QLatin1String("ORCA: Starting registry")); });
    };
    if (!ScreenReaderBus::waitUntil(orca_, ms, reading) && !reading()) {
      *why = QStringLiteral("Orca did not start reading events: ") + log_.join(QLatin1Char('\n')).right(2000);
      return false;
    }
    return true;
  }
  void stop() {
    if (orca_.state() == QProcess::NotRunning) return;
    // Nothing of Orca's is kept: it is ended at once (it answers a polite
    // request only after a long wait for its speech server).
    orca_.kill();
    orca_.waitForFinished(ScreenReaderBus::kTimeoutMs);
  }
  bool isRunning() const { return orca_.state() == QProcess::Running; }

  // Where a step begins: what Orca says from here on is the step's.
  qsizetype mark() const { return said_.size(); }
  QStringList saidSince(qsizetype from) const { return said_.mid(from); }

  // Waits, answering Orca's reads of this program meanwhile, until Orca has
  // said each of `phrases` since `from` (each inside one utterance, in any
  // order), at most `ms`. `meanwhile` runs as Orca speaks and at least every
  // 50 ms: the program's own work that waits on a test's clock goes on, as
  // it would on the real one.
  bool waitToSay(const QStringList& phrases, qsizetype from, int ms, const std::function<void()>& meanwhile = {}) {
    const auto heard = [&] { return missingOf(phrases, from).isEmpty(); };
    if (!meanwhile) return ScreenReaderBus::waitUntil(orca_, ms, heard) || heard();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      meanwhile();
      if (heard()) return true;
      const qint64 left = ms - waited.elapsed();
      if (left <= 0 || !isRunning()) return false;
      if (ScreenReaderBus::waitUntil(orca_, int(qMin<qint64>(50, left)), heard)) return true;
    }
  }
  // Waits, as waitToSay, until Orca has taken every event it queued and its
  // log has been still a moment, at most `ms`. Orca reads the program a
  // second or more behind under load: what a row leaves it to say is said
  // while the row's windows are still there, not read from them once gone.
  void waitToCatchUp(int ms, const std::function<void()>& meanwhile = {}) {
    QElapsedTimer waited;
    waited.start();
    const auto caughtUp = [this] { return taken_ >= queued_ && sinceLine_.isValid() && sinceLine_.elapsed() >= 150; };
    while (waited.elapsed() < ms && isRunning()) {
      if (meanwhile) meanwhile();
      if (caughtUp()) return;
      ScreenReaderBus::waitUntil(orca_, 50, caughtUp);
    }
  }
  // The phrases Orca has not said since `from`.
  QStringList missingOf(const QStringList& phrases, qsizetype from) const {
    QStringList out;
    for (const QString& phrase : phrases) {
      bool found = false;
      for (qsizetype i = from; i < said_.size() && !found; ++i) found = said_[i].contains(phrase);
      if (!found) out << phrase;
    }
    return out;
  }
  // Where Orca's log stands, and its lines since then (as far as they are kept).
  qint64 logMark() const { return logged_; }
  QStringList logSince(qint64 from) const {
    const qint64 first = logged_ - log_.size();
    return log_.mid(qMax<qint64>(0, from - first));
  }
  // The last lines of Orca's log, for a failure's report.
  QString tail(int lines = 40) const { return log_.mid(qMax<qsizetype>(0, log_.size() - lines)).join(QLatin1Char('\n')); }

  // The text of one "SPEECH OUTPUT" line of Orca's log: the quoted text,
  // followed by the voice's name when not the default one and its settings.
  static std::optional<QString> utteranceOf(const QString& line) {
    static const QString marker = QStringLiteral("SPEECH OUTPUT: '");
    const qsizetype at = line.indexOf(marker);
    if (at < 0) return std::nullopt;
    QString rest = line.mid(at + marker.size());
    static const QRegularExpression end(QStringLiteral("'( voice=\\w+)?(\\{.*\\}| .*)?$"));
    // The text may hold quotes itself: its end is the last quote the voice's part follows.
    qsizetype cut = -1;
    for (qsizetype i = rest.size() - 1; i >= 0 && cut < 0; --i)
      if (rest[i] == QLatin1Char('\'') && end.match(rest.mid(i)).hasMatch()) cut = i;
    if (cut < 0) return std::nullopt;
    return rest.left(cut);
  }

 private:
  void read() {
    while (orca_.canReadLine()) {
      const QString line = QString::fromUtf8(orca_.readLine()).trimmed();
      log_ << line;
      ++logged_;
      sinceLine_.start();
      // Orca's log names each event it queues and each it takes (at its info level).
      if (line.contains(QLatin1String("EVENT MANAGER: Queueing "))) ++queued_;
      else if (line.contains(QLatin1String("EVENT MANAGER: Dequeued "))) ++taken_;
      if (log_.size() > 2000) log_.removeFirst();
      if (const std::optional<QString> text = utteranceOf(line); text && !text->isEmpty()) said_ << *text;
    }
  }

  QTemporaryDir home_;
  QProcess orca_;
  QStringList said_;
  QStringList log_;
  qint64 logged_ = 0;
  qint64 queued_ = 0;
  qint64 taken_ = 0;
  QElapsedTimer sinceLine_;
};
