#pragma once
// Shared set-up of the template exchange tests: the window-test fixture with its data
// folder as the Documents root (so ExcelShablon lies inside it), a workstation identity,
// row helpers for the settings database, and a recorder standing in for the main window
// and the synchronisation window as message targets when no real window is built.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/Messages.h"
#include "requests/PostTemplates.h"
#include "support/WindowEnv.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(" | ").toStdString() << ']';
}
QT_END_NAMESPACE

namespace tv::test {

inline std::string joined(const QStringList& l) { return l.join(QStringLiteral("\n")).toStdString(); }

// Texts sent to the status line (1033) and to the synchronisation window (1044), with the
// window's bar positions (1027).
class MessageSink : public QObject, public MessageWindow {
 public:
  explicit MessageSink(Target target) { registerTarget(target, this); }
  void dispatch(const WindowMessage& m) override {
    if (m.number == kMsgShowMainInfo || m.number == kMsgShowInfoLoad) texts.append(m.text);
    QString event;
    if (m.number == kMsgSyncProgressPos)
      event = QStringLiteral("#") + QString::number(m.value);
    else if (m.number == kMsgShowInfoLoad || m.number == kMsgShowMainInfo)
      event = m.text;
    if (event.isEmpty()) return;
    events.append(event);
    if (shared) shared->append(event);
  }
  QStringList texts;
  QStringList events;             // texts and "#position" in arrival order
  QStringList* shared = nullptr;  // a list that several sinks append to together
};

struct TemplateRoot : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};
struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

class TemplateEnv : public WindowEnv {
 protected:
  TemplateEnv() {
    root.root = dir.path();
    shell().identity.global_ident = QStringLiteral("ABCDEF0123456789");
    QDir().mkpath(posttpl::templateFolder());
  }
  QString folder() const { return posttpl::templateFolder(); }
  void exec(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
  }
  QVariant scalar(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) return QVariant();
    return q.value(0);
  }
  qint64 lastId() { return scalar("SELECT last_insert_rowid()").toLongLong(); }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList log() const { return shell().start.LogSync.lines(); }

  TemplateRoot root;
  ScopedSeam<DataRootSource> rootSeam{&root};
};

}  // namespace tv::test
