// The post templates on the requests tab: recognising a 10,000-row x 20-column reply
// among five templates of the post (read, matched, shown), applying a template to a book
// of 2,000 request rows, and loading a 10,000 x 20 sample workbook into page 0.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBooks.h"

namespace {

// Measures template work on a temporary documents folder that Root hands to the program through a
// seam. Env installs that seam and opens the way to the databases, addTemplate stores templates of
// post 7, and writeReply makes the large workbook that serves as reply in one case and as sample
// in another. The cases then call the main window's methods directly, passing their input through
// the tv::requests() globals or the stubbed file dialog.
struct Root : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

// Stores one template and its four column rules, and returns the new id as text. The code argument
// is the text expected in column 2, so it decides whether the template fits the reply's heading.
QString addTemplate(const QString& name, const QString& code, const QString& file) {
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  q.prepare("INSERT INTO ShablonsPost(IdPost,ShablonNames,FileExcel) VALUES ('7',?,?)");
  q.addBindValue(name);
  q.addBindValue(file);
  q.exec();
  // Read before q is prepared again, since the inserts below would replace the last id.
  const QString id = q.lastInsertId().toString();
  // Detail number, column and expected text. {2, 3, "Наимен"} looks for the start of
  // "Наименование" in column 3.
  const std::tuple<int, int, QString> fields[] = {
      {1, 2, code}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}};
  for (const auto& [c, col, text] : fields) {
    q.prepare("INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,?,?,?)");
    q.addBindValue(id.toLongLong());
    q.addBindValue(c);
    q.addBindValue(col);
    q.addBindValue(text);
    q.exec();
  }
  return id;
}

// Member order matters: seam keeps a pointer to root, so root is built before it and outlives it.
// The destructor body closes the connections before dir deletes the files.
struct Env {
  QTemporaryDir dir;
  Root root;
  tv::ScopedSeam<tv::DataRootSource> seam{&root};
  Env() {
    // Set first, because the seam is already active and documentsFolder would otherwise return an
    // empty path.
    root.root = dir.path();
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    QDir().mkpath(tv::posttpl::templateFolder());
  }
  ~Env() {
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
  }
};

void writeReply(const QString& path) {
  {
    tv::excel::Workbook b = tv::excel::Workbook::create();
    QVector<QStringList> rows;
    QStringList header;
    for (int c = 1; c <= 20; ++c) header << QStringLiteral("Колонка %1").arg(c);
    // Indexes count from 0, so header[1] is sheet column 2, the one the code rule refers to.
    header[1] = "Код ТН ВЭД";
    header[2] = "Наименование";
    header[3] = "ИТС";
    header[4] = "Страна";
    rows << header;
    // r is the sheet row: 2 to 10000 gives 9,999 data rows under the heading.
    for (int r = 2; r <= 10000; ++r) {
      QStringList row;
      for (int c = 1; c <= 20; ++c) row << QStringLiteral("т%1").arg(r * c);
      row[1] = QString::number(8400000000LL + r);
      rows << row;
    }
    b.activeSheet().setEnteredBlock(1, 1, rows);
    b.saveAs(path);
  }
}

void BM_NewReadShablon10000x20(benchmark::State& state) {
  Env env;
  const QString path = env.dir.filePath("reply.xlsx");
  writeReply(path);
  // These four expect "Артикул 0" to "Артикул 3" where the reply has "Код ТН ВЭД", so only the
  // template added after them, with "Код", agrees with the heading.
  for (int i = 0; i < 4; ++i)
    addTemplate(QStringLiteral("Чужой %1").arg(i), QStringLiteral("Артикул %1").arg(i), "");
  addTemplate("Свой", "Код", "");
  TFormMain w;
  tv::requests().idpost_global = "7";
  for (auto _ : state) w.NewReadShablon(path);
  if (tv::requests().idshabpost_global.isEmpty()) state.SkipWithError("no template matched");
}
BENCHMARK(BM_NewReadShablon10000x20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadPostShablon2000Rows(benchmark::State& state) {
  Env env;
  const QString id = addTemplate("Свой", "Код", "");
  // The file name contains the id, which is known only after the insert; that is why addTemplate
  // gets an empty name and the global below carries the real one.
  const QString file = "exlpost" + id + ".xlsx";
  {
    tv::excel::Workbook b = tv::excel::Workbook::create();
    b.activeSheet().setEnteredBlock(1, 1, {{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"}});
    b.saveAs(tv::posttpl::templateFolder() + "/" + file);
  }
  TFormMain w;
  for (auto _ : state) {
    state.PauseTiming();
    tv::requests() = tv::RequestsGlobals{};
    tv::requestBookRows() = tv::RequestBookRows{};
    tv::requestbooks::resetBook(0, "7", "");
    for (int i = 0; i < 2000; ++i) {
      tv::RequestRowInput in;
      in.code = QString::number(8400000000LL + i);
      in.name = QStringLiteral("Товар %1").arg(i);
      in.hasCountry = true;
      // Multiples of 3 get "германия": 667 of the 2,000 rows, the other 1,333 get "Китай".
      in.country = i % 3 ? "Китай" : "германия";
      in.currency = "USD";
      tv::requestbooks::appendRequestRow(0, in);
    }
    // Set after the globals were replaced above, which clears both values on each pass.
    tv::requests().idshabpost_global = id;
    tv::requests().fileexcel_global[0] = file;
    state.ResumeTiming();
    w.ReadPostShablon();
  }
}
BENCHMARK(BM_ReadPostShablon2000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Answers the open-file dialog with a fixed path and swallows messages, so no modal window can
// stop the run.
struct ChooseFile : tv::UiSource {
  QString file;
  QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return file; }
  void inform(QWidget*, const QString&, const QString&, tv::UiIcon) override {}
};

void BM_LoadSample10000x20(benchmark::State& state) {
  Env env;
  ChooseFile ui;
  tv::ScopedSeam<tv::UiSource> seam(&ui);
  ui.file = env.dir.filePath("sample.xlsx");
  writeReply(ui.file);
  tv::lists().id_post_combo = QStringList{"7"};
  tv::lists().name_post_combo = QStringList{"Пост 7"};
  TFormMain w;
  w.ShablonComboPost();
  for (auto _ : state) {
    state.PauseTiming();
    // The post is chosen anew before each click, untimed, so that every load starts from the same
    // selection.
    w.SBComboPost->setCurrentIndex(1);
    state.ResumeTiming();
    w.SBAddShablonPostClick();
  }
  if (w.SGMainSvhModel->RowCount() != 10001) state.SkipWithError("the sample was not loaded");
}
BENCHMARK(BM_LoadSample10000x20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TV_QT_BENCHMARK_MAIN()
