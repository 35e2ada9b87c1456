#pragma once
// The client tab with a small invoice opened, the stand-in service answering the
// calculation's lookups, the settings and nomenclature databases seeded, and the
// agreed-price chooser registered where the calculation looks for it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>

#include "analysis/AnalysisGlobals.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "invoices/ExchangeRates.h"
#include "invoices/FormSelectIts.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "invoices/InvoiceRun.h"
#include "invoices/client_book_env.h"
#include "requests/RequestsGlobals.h"
#include "support/StandIn.h"

namespace tv::test {

// One agreed-price record of a reply.
inline QString itsRec(const QString& id, const QString& its, const QString& tw) {
  return "<ID>" + id + "</ID><DLT>0</DLT><NT>Описание " + id + "</NT><BRN>Бренд</BRN><ITS>" + its +
         "</ITS><DB>01.02.2024</DB><TW>" + tw + "</TW><NOTS>прим</NOTS><br>";
}

inline QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class InvoiceE2E : public ClientEnv {
 protected:
  // Sheet rows: a title, the header row 2, data rows 3 to 7.
  //   3 a known code, 4 an unknown country, 5 a second code, 6 a third, 7 the first code
  //   typed with blanks.
  static QVector<QStringList> rows() {
    return {{"Инвойс 7", "", "", "", ""},
            {"Код", "Страна", "Нетто", "Цена", "Наименование"},
            {"8471300000", "Китай", "10", "2", "Ноутбук"},
            {"8471300000", "Марс", "5", "3", "Ноутбук"},
            {"8501100000", "Китай", "4", "5", "Двигатель"},
            {"8471600000", "Китай", "2", "4", "Мышь"},
            {"8471 30 000 0", "Китай", "2.5", "4", "Кабель"}};
  }

  void SetUp() override {
    prepareRun();
    auto& l = lists();
    l.id_post_combo = QStringList{QStringLiteral("P1"), QStringLiteral("P2")};
    l.name_post_combo = QStringList{QStringLiteral("Пост А"), QStringLiteral("Пост Б")};
    l.email_post_combo = QStringList{QStringLiteral("a@x"), QStringLiteral("b@x")};
    requests().all_post_comp = QVector<TCompAdd>{variant()};
    w.BuildClientTab();
    w.ComboBox2->addItems({QStringLiteral("Германия (DE)"), QStringLiteral("Китай (CN)")});
    // the lists have changed after the window was made: its refill, as after the start's loads
    ASSERT_TRUE(listsRefills().AddItemsCombo);
    listsRefills().AddItemsCombo();
  }

  // What every run needs besides the post lists: the options off, the rates, the
  // databases and the stand-in's agreed-price answers.
  void prepareRun() {
    ClientEnv::SetUp();
    auto& st = shell().settings;
    st.its_true_read = st.all_its_true_read = st.rsk_true_read = st.comp_clients_true = 0;
    st.add_stp_comp_true = st.tnved_name_true = st.analiz_true = 0;
    shell().identity.global_ident = QStringLiteral("GI-E2E");
    shell().identity.val_buk =
        QStringList{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUB")};
    valutaRates().usd_cur = 90;
    valutaRates().eur_cur = 100;
    valutaRates().sum_input = QStringLiteral("1,1");
    seedDatabases();
    s.on("/log.php", "FNSD2", [this](const StandInRequest& r) { return itsReply(r); });
    s.on("/log.php", "RIMK2", StandInReply::text(""));
    windows().FormSelectIts = &chooser;
  }

  // The settlement variant of post P1.
  static TCompAdd variant() {
    TCompAdd v;
    v.IPT = QStringLiteral("P1");
    v.NAM = QStringLiteral("Безнал");
    v.CSL = QStringLiteral("0");
    v.SVH = QStringLiteral("50");
    v.BNK = QStringLiteral("1");
    v.NLM = QStringLiteral("10");
    v.IDC = QStringLiteral("C1");
    v.BNC = true;
    return v;
  }

  void TearDown() override {
    closeWindow();
    windows().FormSelectIts = nullptr;
    ClientEnv::TearDown();
  }

  void seedDatabases() {
    QSqlDatabase sett = db();
    QSqlQuery(sett).exec(
        "INSERT INTO CountryVed (NameCountry, EnglCountry, Alpha2, Alpha3) VALUES "
        "('Китай','CHINA','CN','CHN')");
    QSqlDatabase base = Db::connection(DbFile::Base);
    for (const char* sql :
         {"INSERT INTO codstnved (codtnved, infotnved, stavka, stavka_work, date_begin, date_end, nds) "
          "VALUES ('8471300000','машины','5','','','','20')",
          "INSERT INTO codstnved (codtnved, infotnved, stavka, stavka_work, date_begin, date_end, nds) "
          "VALUES ('8501100000','двигатели','10','','','','')",
          "INSERT INTO codstnved (codtnved, infotnved, stavka, stavka_work, date_begin, date_end, nds) "
          "VALUES ('8471600000','мыши','7','','','','20')",
          "INSERT INTO customsbor (SummaRub, Sbor) VALUES (200000, 775)",
          "INSERT INTO customsbor (SummaRub, Sbor) VALUES (450000, 1550)"}) {
      QSqlQuery q(base);
      EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }
  }

  // The agreed-price reply of a post: the records scripted in its[post id][row] for the
  // rows of the batch.
  StandInReply itsReply(const StandInRequest& r) {
    QString out;
    for (const QString& rec : r.field("FNSD2").split(u'|', Qt::SkipEmptyParts)) {
      const QStringList f = rec.split(u'#');
      if (f.size() < 4) continue;
      const QString recs = its.value(f[3]).value(f[0].toInt());
      if (!recs.isEmpty()) out += "<RI>" + f[0] + "</RI>" + recs + "<RIEND>";
    }
    return StandInReply::text(out);
  }

  QString writeInvoice(const QString& name) {
    const QString path = dir.filePath(name);
    excel::Workbook b = excel::Workbook::create();
    const auto r = rows();
    for (int i = 0; i < r.size(); ++i)
      for (int c = 0; c < r[i].size(); ++c)
        if (!r[i][c].isEmpty()) b.activeSheet().setEntered(i + 1, c + 1, r[i][c]);
    b.saveAs(path);
    return path;
  }

  // Opens the book through "Открыть файл" and gives its columns their roles.
  void open(const QString& path) {
    ui.enqueueOpenFile(path);
    w.OpenButtonClick();
    auto& g = inv();
    ASSERT_EQ(g.inl_client, 3);
    ASSERT_EQ(g.ind_client, 7);
    g.col_tnved = 1;
    g.col_cou = 2;
    g.col_netto = 3;
    g.col_its = 4;
    g.col_tninfo = 5;
    w.ApplyProcessGate();
    w.WriteGridClientHead();
    ASSERT_TRUE(w.ProcessBut->isEnabled());
  }

  // Sets a box as a click would, its handler running even when it shows that state already.
  static void setBox(QCheckBox* b, bool on) {
    b->setChecked(!on);
    b->setChecked(on);
  }
  // Ticks a post as a click on it does: the item becomes the list's selected one too.
  void checkPost(int i) {
    w.CLPost->setCurrentRow(i);
    w.CLPost->item(i)->setCheckState(Qt::Checked);
  }
  void checkVariant(int i) { w.CLCompAdd->item(i)->setCheckState(Qt::Checked); }
  QString grid(int c, int r) { return w.clientGrid->cell(c, r); }
  // The column whose header (row 2) is `text`, 0 when none.
  int column(const QString& text) {
    for (int c = 1; c < w.clientGrid->ColCount(); ++c)
      if (grid(c, 2) == text) return c;
    return 0;
  }

  TFormMain& w = window();
  StandIn& s = standIn();
  TFormSelectIts chooser;
  QMap<QString, QMap<int, QString>> its;  // post id -> row -> records
};

}  // namespace tv::test
