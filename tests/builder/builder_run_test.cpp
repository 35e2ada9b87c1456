// The builder's runs on the main window: the derivation on a worker over the test
// nomenclature, the log file in the data folder, the tree it gives on the TN VED tab,
// one run at a time, and a close during a long run.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextEdit>
#include <QTreeView>

#include "app/FormMain.h"
#include "builder/BuilderRunView.h"
#include "common/Cp1251.h"
#include "nomenclature/TnvedBrowser.h"
#include "nomenclature/TnvedTree.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

struct Documents : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

class BuilderRunWindow : public test::WindowEnv {
 protected:
  void SetUp() override {
    docs.root = dir.path();
    w.BuildTnvedTab();
    w.buildBuilderControls();
  }
  void exec(const QString& sql) {
    QSqlQuery q(db(DbFile::Base));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  void loadFixture() {
    QFile f(QStringLiteral(TV_SOURCE_DIR "/tests/fixtures/nomenclature/local_base.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString& s : Db::splitScript(QString::fromUtf8(f.readAll()))) exec(s);
  }
  // Id -> parentid | infotextall of every row
  QMap<int, QString> derived() {
    QMap<int, QString> out;
    QSqlQuery q(db(DbFile::Base));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT Id, parentid, infotextall FROM codstnved")));
    while (q.next()) out[q.value(0).toInt()] = q.value(1).toString() + u'|' + q.value(2).toString();
    return out;
  }
  bool finished() {
    return waitFor([this] { return !w.builderRun->busy(); }, 20000);
  }
  QString logPath() const { return dir.filePath(QStringLiteral("Brelmond/log_write_full_15.03.2024.txt")); }

  Documents docs;
  ScopedSeam<DataRootSource> docsSeam{&docs};
  TFormMain& w = window();
};

}  // namespace

TEST_F(BuilderRunWindow, DerivationGivesTheStoredTreeAndTheTabShowsIt) {
  loadFixture();
  QMap<int, QString> expected = derived();
  exec(QStringLiteral("UPDATE codstnved SET parentid = NULL, infotextall = NULL, infohtml = NULL"));

  w.WriteFull();
  EXPECT_FALSE(w.Button1->isEnabled());
  ASSERT_TRUE(finished());
  EXPECT_TRUE(w.Button1->isEnabled());
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  EXPECT_EQ(ui.count("inform"), 0) << ui.texts("inform").join(u'\n').toStdString();
  // the fixture's rows as the builder lays them out, but for two headings that it
  // breaks on purpose (a parent that does not exist, none at all): they hang under
  // their group row
  QMap<int, QString> got = derived();
  EXPECT_EQ(got.take(30), QStringLiteral("20|"));
  EXPECT_EQ(got.take(32), QStringLiteral("20|"));
  expected.remove(30);
  expected.remove(32);
  // three rows the fixture keeps in other forms the tab accepts: lines joined by "</br>",
  // and a code of level 0 under its heading (the derivation puts it under the group row)
  EXPECT_TRUE(got.take(23).contains(QStringLiteral("\r\n-- с кофеином\r\n")));
  EXPECT_TRUE(got.take(24).startsWith(QStringLiteral("22|")));
  EXPECT_TRUE(got.take(33).startsWith(QStringLiteral("20|")));
  for (int id : {23, 24, 33}) expected.remove(id);
  for (auto it = expected.cbegin(); it != expected.cend(); ++it)
    EXPECT_EQ(got.value(it.key()).toStdString(), it.value().toStdString()) << "row " << it.key();
  EXPECT_EQ(got.size(), expected.size());

  // the log file in the data folder, CP1251 with CR LF
  QFile f(logPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString log = cp1251::decode(f.readAll());
  EXPECT_TRUE(log.contains(QStringLiteral("\r\nЗапись группы кода тнвэд:[0101]\r\n")));
  EXPECT_TRUE(log.startsWith(QStringLiteral("========================[1]====")));

  // the tab: group -> heading -> level text -> code, and the code's full text
  w.ReloadTnved();
  w.TabSheet1Show();
  auto shown = [this] {
    QStringList ids;
    for (int r = 0; r < w.tnvedModel->rowCount(); ++r) ids << w.tnvedModel->cell(5, r);
    return ids;
  };
  auto open = [this](int row) {
    w.SGTnved->setCurrentIndex(w.tnvedModel->index(row, 2));
    w.SGTnvedDblClick();
  };
  ASSERT_EQ(shown().mid(0, 1), QStringList{"1"});
  open(0);
  open(1);
  open(2);
  EXPECT_EQ(shown().mid(0, 5), (QStringList{"1", "2", "3", "4", "5"}));
  w.InfoClickGrid(3);
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains(QStringLiteral("- лошади:")));
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains(QStringLiteral("-- чистопородные племенные животные")));
}

TEST_F(BuilderRunWindow, NoRowsAndAnUnwritableDataFolder) {
  // no rows: nothing written, no log, no box
  w.WriteFull();
  ASSERT_TRUE(finished());
  EXPECT_FALSE(QFileInfo::exists(logPath()));
  EXPECT_EQ(ui.count("inform"), 0);

  // the log cannot be saved: the error box, and the writes are kept
  loadFixture();
  exec(QStringLiteral("UPDATE codstnved SET parentid = NULL"));
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  docs.root = blocker.fileName();
  w.WriteFull();
  ASSERT_TRUE(finished());
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Ошибка"));
  EXPECT_TRUE(ui.texts("inform")[0].startsWith(QStringLiteral("Не удалось сохранить журнал")));
  EXPECT_EQ(derived()[4].section(u'|', 0, 0), QStringLiteral("3"));
}

TEST_F(BuilderRunWindow, ReadThroughWritesCountAndEnd) {
  loadFixture();
  w.RichEdit4->setPlainText(QStringLiteral("прежний текст"));
  w.WriteReadTnved();
  ASSERT_TRUE(finished());
  QSqlQuery q(db(DbFile::Base));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM codstnved")) && q.next());
  EXPECT_EQ(w.RichEdit4->toPlainText(),
            QStringLiteral("Записей[") + q.value(0).toString() + QStringLiteral("]\nЗавершено"));
}

TEST_F(BuilderRunWindow, OneRunAtATimeAndCloseRollsBack) {
  // 15,000 rows: groups, headings, level texts and codes
  QSqlDatabase base = db(DbFile::Base);
  exec(QStringLiteral("INSERT INTO tnvedrazdel (Id, namerazdel) VALUES (1, 'РАЗДЕЛ I')"));
  exec(QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups, IdRazdel) VALUES (1, 'ГРУППА 01', 1)"));
  base.transaction();
  QSqlQuery ins(base);
  ins.prepare(QStringLiteral("INSERT INTO codstnved (codtnved, infotnved, IdGroup) VALUES (?, ?, 1)"));
  for (int i = 0; i < 15000; ++i) {
    const int k = i % 5;
    ins.addBindValue(k == 0   ? QStringLiteral("%1").arg(1000 + i / 5)
                     : k == 1 ? QString()
                              : QStringLiteral("%1").arg(1000 + i / 5) +
                                    QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0')));
    ins.addBindValue(k == 0 ? QStringLiteral("Позиция")
                            : QStringLiteral("-").repeated(k) + QStringLiteral(" текст"));
    ASSERT_TRUE(ins.exec()) << ins.lastError().text().toStdString();
  }
  base.commit();
  const QMap<int, QString> before = derived();

  w.WriteFull();
  EXPECT_FALSE(w.builderRun->start([](build::RunState&) {}));
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Предупреждение!"));
  EXPECT_TRUE(ui.texts("inform")[0].contains(QStringLiteral("уже выполняет")));

  // the program closes while the run goes: it ends within the close's bound, and the
  // table is as it was
  w.FormClose();
  // the run looks at the stop between rows; on a loaded machine it may take a moment more
  EXPECT_TRUE(waitFor([] { return runningWorkerCount() == 0; }, 5000));
  EXPECT_EQ(derived(), before);
}
