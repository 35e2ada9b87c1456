// The derivation of parents and full descriptions, on a small nomenclature made at test time.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "app/Db.h"
#include "builder/FullText.h"
#include "common/Cp1251.h"

using namespace tv::build;

namespace {

// One row of codstnved as the tests feed it in. The derivation has only the order of the rows, the
// digits of code and the dashes that open info to go by, so moving, adding or deleting a row
// changes the expected parents and texts of those after it. The blanked dashes of row 14, "- - ",
// count as level 2: it hangs under row 13 and above the "---" of row 15.
struct Row {
  int id, group;
  const char *code, *info;
};

// Two groups: group 1 in section 1; group 2 points at a section that does not exist.
const Row kRows[] = {
    {1, 1, "", "ЖИВЫЕ ЖИВОТНЫЕ"},
    {2, 1, "0101", "Лошади, ослы"},
    {3, 1, "", "- лошади:"},
    {4, 1, "010121", "-- чистопородные"},
    {5, 1, "0101210000", "--- племенные"},
    {6, 1, "0101900000", "- прочие"},
    {7, 1, "0101901000", "-- пони"},
    {8, 1, "0102", "Крупный рогатый скот"},
    {9, 1, "010310", "- чистопородные свиньи"},
    {10, 1, "0103100000", "-- прочие свиньи"},
    {11, 1, "0105", "Домашняя птица"},
    {12, 1, "01051", "- пять цифр"},
    {13, 1, "", "- прочая:"},
    {14, 1, "", "- - мелкая:"},
    {15, 1, "01059400", "--- куры"},
    {16, 1, "010594001", "---- несушки"},
    {17, 2, "0201100000", "- без раздела"},
};

class BuilderDerive : public ::testing::Test {
 protected:
  // Builds the real schema in a database file of the test's own. Group 2 names section 99, which
  // is never inserted, so that row 17 has a group but no section.
  void SetUp() override {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("builder_derive"));
    db_.setDatabaseName(dir_.filePath(QStringLiteral("local_base.sqlite")));
    ASSERT_TRUE(db_.open());
    QFile f(QStringLiteral(TV_SOURCE_DIR "/schema/local_base.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString& s : tv::Db::splitScript(QString::fromUtf8(f.readAll()))) exec(s);
    exec(QStringLiteral("INSERT INTO tnvedrazdel (Id, inforazdel) VALUES (1, 'ЖИВОТНЫЕ')"));
    exec(
        QStringLiteral("INSERT INTO tnvedgroups (Id, infogroups, IdRazdel) VALUES (1, 'Живые животные', 1)"));
    exec(QStringLiteral("INSERT INTO tnvedgroups (Id, infogroups, IdRazdel) VALUES (2, 'Мясо', 99)"));
  }
  // The member handle has to be let go before removeDatabase, because Qt warns about a connection
  // still in use while a copy of it lives. The name is then free for the next test's addDatabase.
  void TearDown() override {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("builder_derive"));
  }
  // A failed ASSERT leaves this helper only; the calling test is marked failed but goes on.
  void exec(const QString& sql) {
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  // Every row starts with the marks 'old' and 777, values the derivation never yields here, so a
  // column it left alone can be told from one it wrote. infohtml is not filled and stays NULL
  // until written.
  void fill() {
    QSqlQuery q(db_);
    q.prepare(
        QStringLiteral("INSERT INTO codstnved (Id, IdGroup, codtnved, infotnved, infotextall, parentid) "
                       "VALUES (?, ?, ?, ?, 'old', 777)"));
    for (const Row& r : kRows) {
      q.addBindValue(r.id);
      q.addBindValue(r.group);
      q.addBindValue(QString::fromUtf8(r.code));
      q.addBindValue(QString::fromUtf8(r.info));
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
  }
  struct Got {
    QVariant parent, all, html;
  };
  // Uses EXPECT since ASSERT cannot stand in a function that returns a value. A missing id fails
  // the test and gives invalid variants, which read as 0 and "".
  Got row(int id) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT parentid, infotextall, infohtml FROM codstnved WHERE Id = ?"));
    q.addBindValue(id);
    EXPECT_TRUE(q.exec() && q.next());
    return {q.value(0), q.value(1), q.value(2)};
  }
  // Declared before db_ so that it is destroyed after it: the folder must outlive the database
  // file's handle.
  QTemporaryDir dir_;
  QSqlDatabase db_;
};

// The end goes after the last line too, as in the stored texts, so one line of text still ends in
// CR LF.
QString lines(std::initializer_list<const char*> ls, const char* end = "\r\n") {
  QString s;
  for (const char* l : ls) s += QString::fromUtf8(l) + QString::fromUtf8(end);
  return s;
}

}  // namespace

TEST_F(BuilderDerive, DerivesParentsAndFullTextsFromOrderAndDashes) {
  fill();
  QString error;
  const QStringList log = writeFull(db_, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_FALSE(log.isEmpty());

  // Rows that get parentid only: the group row is its own root, headings hang under it.
  const struct {
    int id, parent;
  } parentsOnly[] = {{1, 1}, {2, 1}, {3, 2}, {8, 1}, {11, 1}, {13, 11}, {14, 13}};
  // These rows have no code or a 4-digit one. They get a parent, yet 'old' must survive in
  // infotextall.
  for (const auto& p : parentsOnly) {
    const Got g = row(p.id);
    EXPECT_EQ(g.parent.toInt(), p.parent) << "row " << p.id;
    EXPECT_EQ(g.all.toString(), QStringLiteral("old")) << "row " << p.id;
  }

  const struct {
    int id, parent;
    QString all;
    bool tenDigits;
  } full[] = {
      {4, 3, lines({"Лошади, ослы", "- лошади:", "-- чистопородные"}), false},
      {5, 4, lines({"Лошади, ослы", "- лошади:", "-- чистопородные", "--- племенные"}), true},
      // a level-1 coded row closes the open texts: its level-2 follower has no "- лошади:"
      {6, 2, lines({"Лошади, ослы", "- прочие"}), true},
      {7, 6, lines({"Лошади, ослы", "-- пони"}), true},
      // the 6-digit row of another heading takes the heading's place ...
      {9, 8, lines({"- чистопородные свиньи", "- чистопородные свиньи"}), false},
      // ... and its 10-digit code does not repeat the 6-digit text
      {10, 9, lines({"- чистопородные свиньи", "-- прочие свиньи"}), true},
      {15, 14, lines({"Домашняя птица", "- прочая:", "- - мелкая:", "--- куры"}), false},
      {16, 15, lines({"Домашняя птица", "- прочая:", "- - мелкая:", "--- куры", "---- несушки"}), false},
  };
  for (const auto& f : full) {
    const Got g = row(f.id);
    EXPECT_EQ(g.parent.toInt(), f.parent) << "row " << f.id;
    EXPECT_EQ(g.all.toString(), f.all) << "row " << f.id;
    QString html = f.all;
    // Only 10-digit codes get "</br>" before each line end: row 5 has four lines and so four of
    // them, while row 16 with its 9 digits has html equal to the plain text.
    if (f.tenDigits) html.replace(QStringLiteral("\r\n"), QStringLiteral("</br>\r\n"));
    EXPECT_EQ(g.html.toString(), html) << "row " << f.id;
  }

  // A 5-digit code and a row whose group has no section keep their columns.
  for (int id : {12, 17}) {
    EXPECT_EQ(row(id).parent.toInt(), 777) << "row " << id;
    EXPECT_EQ(row(id).all.toString(), QStringLiteral("old")) << "row " << id;
  }

  // The log names every visited row once; the excluded row is not among them.
  EXPECT_EQ(log.filter(QStringLiteral("========================[")).size(), 16);
  EXPECT_TRUE(log.contains(QStringLiteral("Запись группы кода тнвэд:[0102]")));
  EXPECT_FALSE(log.contains(QStringLiteral("Id:[17]")));

  // A second walk gives the same result.
  const Got before = row(16);
  writeFull(db_);
  EXPECT_EQ(row(16).all, before.all);
  EXPECT_EQ(row(10).parent.toInt(), 9);
}

TEST_F(BuilderDerive, FailedUpdateIsLoggedAndTheWalkGoesOn) {
  fill();
  // The trigger refuses the update of row 4 alone; ABORT undoes just that statement, so what was
  // written for other rows stays.
  exec(
      QStringLiteral("CREATE TRIGGER no4 BEFORE UPDATE ON codstnved WHEN NEW.Id = 4 "
                     "BEGIN SELECT RAISE(ABORT, 'запрещено'); END"));
  const QStringList log = writeFull(db_);
  EXPECT_EQ(row(4).all.toString(), QStringLiteral("old"));
  // Row 5 still hangs under row 4, whose own update failed: the parent comes from the walk, not
  // from what was stored.
  EXPECT_EQ(row(5).parent.toInt(), 4);
  const QStringList err = log.filter(QStringLiteral("ошибка:["));
  ASSERT_EQ(err.size(), 1);
  EXPECT_TRUE(err[0].startsWith(QStringLiteral("Запрос:[UPDATE codstnved"))) << err[0].toStdString();
  EXPECT_TRUE(err[0].contains(QStringLiteral("запрещено")));
  // the error sits inside row 4's block, before its closing line
  const int at = log.indexOf(err[0]);
  EXPECT_EQ(log[at + 1], QStringLiteral("----------------------------------------------------------"));
  EXPECT_TRUE(log.mid(0, at).contains(QStringLiteral("Id:[4]")));
  EXPECT_FALSE(log.mid(0, at).contains(QStringLiteral("Id:[5]")));
}

TEST_F(BuilderDerive, NoRowsWritesNothingAndLogIsSavedInCp1251) {
  // fill() is not called, so codstnved is empty and the log has no lines at all.
  EXPECT_TRUE(writeFull(db_).isEmpty());

  const QString path = fullLogPath(dir_.path(), QDate(2026, 12, 26));
  EXPECT_TRUE(path.endsWith(QStringLiteral("/log_write_full_26.12.2026.txt")));
  QString error;
  ASSERT_TRUE(saveLog(path, {QStringLiteral("Id:[1]"), QStringLiteral("кодтнвэд ¦")}, &error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Compared byte for byte: each line ends in CR LF, the last one included, and "¦" is the single
  // byte A6 of CP1251.
  EXPECT_EQ(bytes, QByteArray("Id:[1]\r\n") + tv::cp1251::encode(QStringLiteral("кодтнвэд ¦")) + "\r\n");
  EXPECT_TRUE(bytes.contains('\xa6'));
  // The folder is not created on the way: a path in a missing one fails and fills the error text.
  EXPECT_FALSE(saveLog(dir_.filePath(QStringLiteral("missing/x.txt")), {}, &error));
  EXPECT_FALSE(error.isEmpty());
}
