#pragma once
// Shared set-up of the article book tests: a private data folder with the local
// databases, the recorded Ui, the service address put back, a fresh article state, and
// small workbooks written for each test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>

#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "excel/Workbook.h"
#include "invoices/ArticleBook.h"
#include "service/Abort.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"
#include "support/UiRecorder.h"

namespace tv::test {

class ArticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    buildDatabasePaths(shell().identity, dir.path(), "/Brelmond");
    shell().identity.global_ident = QStringLiteral("IDENT0001");
    savedAddress = serviceAddress();
    article() = ArticleGlobals();
  }
  void TearDown() override {
    for (DbFile w : Db::all) Db::closeAll(w);
    qunsetenv("TV_SCHEMA_DIR");
    setServiceAddress(savedAddress);
    service::setExtraCaFile(QString());
    service::setPlainHttpPortForTests(80);
    article() = ArticleGlobals();
  }

  // A one-sheet workbook of texts ("" = no cell) saved as <name> in the test folder.
  QString book(const QString& name, const QVector<QStringList>& rows, const QString& sheet = QStringLiteral("Артикулы")) {
    excel::Workbook wb = excel::Workbook::create(sheet);
    excel::Worksheet& s = wb.activeSheet();
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].isEmpty()) s.setText(r + 1, c + 1, rows[r][c]);
    const QString path = dir.path() + QLatin1Char('/') + name;
    wb.saveAs(path);
    return path;
  }
  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  UiRecorder ui;
  ScopedSeam<UiSource> uiSeam{&ui};
  ServiceAddress savedAddress;
};

}  // namespace tv::test
