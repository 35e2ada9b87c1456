#pragma once
// Writing a request book into a copy of its post's template workbook: each request row
// takes the template's row-2 format (the rows below move down), the code column is text,
// every written cell gets thin borders. Widget-free; runs on any thread.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv::requestsave {

struct SaveInput {
  QString templatePath;       // the post's template workbook
  QString targetPath;         // where the copy goes (replaced when it exists)
  QVector<QStringList> rows;  // grid rows 2.. (each from column 1)
  int codeColumn = 0;         // the workbook column of the code role; 0: none
};

// "" on success, else the error text. The template itself is never the target.
QString saveRequestBook(const SaveInput& in);

// The extension a name typed without one gets, from the template's extension.
QString defaultExtension(const QString& templatePath);

}  // namespace tv::requestsave
