#pragma once
// Shared set-up of the requests tests, on the window-test environment (private data
// folder with the databases from the schema, fresh globals, recording Ui, fixed clock,
// main window and stand-in on demand): the data root in the private folder with the
// ExcelShablon folder below it, this workstation's ident, and the clock at 02.04.2025
// 9:30.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <tuple>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"
#include "requests/PostTemplates.h"
#include "requests/RequestsGlobals.h"
#include "support/WindowEnv.h"
#include "support/WorkbookOracle.h"

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(" | ").toStdString() << ']';
}
QT_END_NAMESPACE

namespace tv::test {

struct FixedRoot : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};
struct OfflineNet : ConnectivitySource {
  bool online() const override { return false; }
};

class RequestsEnv : public WindowEnv {
 protected:
  RequestsEnv() { clock.at = QDateTime(QDate(2025, 4, 2), QTime(9, 30, 0)); }
  void SetUp() override {
    root.root = dir.path();
    tv::shell().identity.global_ident = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
    QDir().mkpath(folder());
  }
  void TearDown() override {
    closeWindow();
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
  }
  QString folder() const { return tv::posttpl::templateFolder(); }
  // Runs a statement, failing the test on an error.
  void exec(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  QVariant scalar(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) return {};
    return q.value(0);
  }
  void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  FixedRoot root;
  ScopedSeam<DataRootSource> rootSeam{&root};
};

}  // namespace tv::test

namespace tv::test {

// Records what reaches the main window's status line and notice, standing in for the
// main window as a message target.
class StatusSink : public QObject, public tv::MessageWindow {
 public:
  StatusSink() { registerTarget(tv::Target::Main, this); }
  void dispatch(const tv::WindowMessage& m) override {
    if (m.number == tv::kMsgShowMainInfo) status.append(m.text);
    if (m.number == tv::kMsgShowMess) notices.append(m.text);
  }
  QStringList status, notices;
};

}  // namespace tv::test

namespace tv::test {

// A .xlsx written by openpyxl: rows of cell texts; "#n:" + digits makes a number, an
// Excel error code ("#DIV/0!") an error value, "" an empty cell.
inline bool makeXlsx(const QString& path, const QVector<QStringList>& rows,
                     const QString& sheetName = "Лист1") {
  QJsonArray all;
  for (const QStringList& r : rows) all.append(QJsonArray::fromStringList(r));
  const QString json = path + ".json";
  {
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
  }
  const QString script = QStringLiteral(
      "import sys, json, openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = sys.argv[3]\n"
      "for r, row in enumerate(json.load(open(sys.argv[2], encoding='utf-8')), 1):\n"
      "  for c, v in enumerate(row, 1):\n"
      "    if v == '': continue\n"
      "    ws.cell(r, c).value = float(v[3:]) if v.startswith('#n:') else v\n"
      "wb.save(sys.argv[1])\n");
  const bool ok = runPython(script, {path, json, sheetName}).ok();
  QFile::remove(json);
  return ok;
}

// A zip bomb dressed as a workbook: a valid .xlsx whose sheet part inflates to tens of
// megabytes of blanks.
inline bool makeZipBomb(const QString& path) {
  if (!makeXlsx(path, {{"Код"}})) return false;
  const QString script = QStringLiteral(
      "import sys, zipfile, shutil\n"
      "src = sys.argv[1]; tmp = src + '.tmp'\n"
      "with zipfile.ZipFile(src) as a, zipfile.ZipFile(tmp, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as "
      "b:\n"
      "  for i in a.infolist():\n"
      "    data = a.read(i.filename)\n"
      "    if i.filename == 'xl/worksheets/sheet1.xml':\n"
      "      data = data.replace(b'<sheetData>', b'<sheetData>' + b' ' * (200 * 1024 * 1024))\n"
      "    b.writestr(i, data)\n"
      "shutil.move(tmp, src)\n");
  return runPython(script, {path}).ok();
}

// Inserts a template of a post: its field rows as (code, column, header text).
inline QString addTemplate(const QSqlDatabase& db, const QString& postId, const QString& name,
                           const QVector<std::tuple<int, int, QString>>& fields, bool removed = false,
                           const QString& file = QString()) {
  QSqlQuery q(db);
  q.prepare("INSERT INTO ShablonsPost(IdPost,ShablonNames,FileExcel,DelTrue) VALUES (?,?,?,?)");
  q.addBindValue(postId);
  q.addBindValue(name);
  q.addBindValue(file);
  q.addBindValue(removed ? 1 : 0);
  if (!q.exec()) return QString();
  const QString id = q.lastInsertId().toString();
  for (const auto& [code, col, text] : fields) {
    q.prepare("INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,?,?,?)");
    q.addBindValue(id.toLongLong());
    q.addBindValue(code);
    q.addBindValue(col);
    q.addBindValue(text);
    q.exec();
  }
  return id;
}

}  // namespace tv::test
