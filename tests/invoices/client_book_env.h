#pragma once
// Shared set-up of the client tab's tests: a private data folder with the settings
// database made from the schema, fresh client-book globals, a recording Ui.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QTemporaryDir>

#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "invoices/InvoiceGlobals.h"
#include "support/UiRecorder.h"

namespace tv::test {

class ClientEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    tv::inv() = tv::InvoiceGlobals{};
  }
  void TearDown() override {
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
    qunsetenv("TV_SCHEMA_DIR");
    tv::inv() = tv::InvoiceGlobals{};
  }
  QSqlDatabase db() { return tv::Db::connection(tv::DbFile::Sett); }
  QTemporaryDir dir;
  tv::UiRecorder ui;
  tv::ScopedSeam<tv::UiSource> uiSeam{&ui};
};

}  // namespace tv::test
