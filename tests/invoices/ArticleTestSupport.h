#pragma once
// Shared set-up of the article book tests: the window-test environment (a private data
// folder with the local databases, the recorded Ui, the service address put back, a
// fresh article state) and small workbooks written for each test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>

#include "excel/Workbook.h"
#include "invoices/ArticleBook.h"
#include "support/WindowEnv.h"

namespace tv::test {

class ArticleTest : public WindowEnv {
 protected:
  void SetUp() override { shell().identity.global_ident = QStringLiteral("IDENT0001"); }

  // A one-sheet workbook of texts ("" = no cell) saved as <name> in the test folder.
  QString book(const QString& name, const QVector<QStringList>& rows,
               const QString& sheet = QStringLiteral("Артикулы")) {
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
};

}  // namespace tv::test
