#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "excel/Workbook.h"
#include "support/WorkbookOracle.h"

namespace tv::excel::test {

// Skips a test whose independent writer or reader is missing on this machine.
#define REQUIRE_OPENPYXL() \
  if (!tv::test::haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed under /usr/bin/python3"
#define REQUIRE_SOFFICE() \
  if (!tv::test::haveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed"

// Runs a Python snippet and fails the test when it does not end cleanly.
inline QString py(const QString& script, const QStringList& args = {}) {
  tv::test::OracleRun r = tv::test::runPython(script, args);
  EXPECT_TRUE(r.ok()) << r.err.toStdString();
  return r.out;
}

}  // namespace tv::excel::test
