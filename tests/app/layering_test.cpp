// The line between logic and widgets: a source file that includes a Qt Widgets header or
// the main window's header is a form, grid, view, delegate or other window-side file by
// its name, or stands on the short list below with its reason. Logic files stay free of
// widgets so that they can be tested alone and called from workers.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Window-side files by name: Form*/Fprm* windows and their main-window parts, and files
// whose name says grid, view, delegate, window, widgets, hooks or Ui.
bool windowSideName(const QString& baseName) {
  static const QRegularExpression re(
      QStringLiteral("^(Form|Fprm)|Grid|View|Delegate|Window|Widgets|Hooks|Ui$"));
  return re.match(baseName).hasMatch();
}

// Files under src/ that may include widget headers although their name does not say so.
const QSet<QString>& allowed() {
  static const QSet<QString> list{
      QStringLiteral("app/Application.h"),         // the application object
      QStringLiteral("app/Program.cpp"),           // program start: creates and shows the windows
      QStringLiteral("app/Shape.h"),               // the service lamp, a control
      QStringLiteral("app/PostClientLists.cpp"),   // the main window's refill of the post and client lists
      QStringLiteral("app/FitCaptions.cpp"),       // fits the controls of built windows to their font
      QStringLiteral("app/WorkSpace.cpp"),         // applies the work space to the controls it names
      QStringLiteral("app/DirectoryEditor.h"),     // the editors' shared window base
      QStringLiteral("app/DirectoryEditor.cpp"),   //
      QStringLiteral("common/Tooltips.cpp"),       // the tip window
      QStringLiteral("common/myfunc_system.cpp"),  // the shared grid and text-control helpers
      QStringLiteral("nomenclature/TnvedDetails.cpp"),   // writes the details into their text control
      QStringLiteral("nomenclature/TnvedTree.h"),        // the tree's model and delegate
      QStringLiteral("nomenclature/TnvedTree.cpp"),      //
      QStringLiteral("analysis/CustomsCheckLists.h"),    // the statistics tab's check-list controls
      QStringLiteral("analysis/CustomsCheckLists.cpp"),  //
      QStringLiteral("updater/Updater.h"),                // the updater program's window
      QStringLiteral("updater/Updater.cpp"),              //
      QStringLiteral("updater/main.cpp"),                 // the updater's program start
  };
  return list;
}

// The names of the Qt Widgets module's headers (QLabel, QTableWidget, ...).
QSet<QString> widgetHeaders() {
  QSet<QString> names;
  QDir dir(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"));
  for (const QString& name : dir.entryList(QDir::Files)) names.insert(name);
  names.insert(QStringLiteral("QtWidgets"));
  return names;
}

// The files below `root` (relative paths) that include a widget header or the main
// window's header without being window-side or allowed.
QStringList layeringFaults(const QString& root, const QSet<QString>& allow) {
  static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"),
                                          QRegularExpression::MultilineOption);
  const QSet<QString> widgets = widgetHeaders();
  QStringList faults;
  QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = QDir(root).relativeFilePath(path);
    if (windowSideName(QFileInfo(path).completeBaseName()) || allow.contains(rel)) continue;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = include.globalMatch(text); m.hasNext();) {
      const QString header = m.next().captured(1);
      const QString last = header.section(u'/', -1);
      if (header == QLatin1String("app/FormMain.h") || widgets.contains(last) ||
          header.startsWith(QLatin1String("QtWidgets/"))) {
        faults << rel + QStringLiteral(": ") + header;
        break;
      }
    }
  }
  faults.sort();
  return faults;
}

}  // namespace

TEST(Layering, LogicFilesIncludeNoWidgetsAndNotTheMainWindow) {
  ASSERT_TRUE(widgetHeaders().contains(QStringLiteral("QLabel")));
  const QStringList faults = layeringFaults(QStringLiteral(TV_SOURCE_DIR "/src"), allowed());
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
  // every entry of the list still names a file that needs it
  for (const QString& rel : allowed())
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TV_SOURCE_DIR "/src/") + rel)) << rel.toStdString();
}

TEST(Layering, AWidgetHeaderInALogicFileIsFound) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QDir(root.path()).mkpath(QStringLiteral("invoices"));
  const auto write = [&](const QString& rel, const QByteArray& text) {
    QFile f(root.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write(QStringLiteral("invoices/InvoiceTotals.cpp"), "#include <QString>\n#include <QLabel>\n");
  write(QStringLiteral("invoices/InvoiceSums.h"), "#include \"app/FormMain.h\"\n");
  write(QStringLiteral("invoices/InvoiceRows.cpp"), "#include <QtWidgets/QTableWidget>\n");
  write(QStringLiteral("invoices/InvoiceData.cpp"), "#include <QStringList>\n#include \"app/Db.h\"\n");
  write(QStringLiteral("invoices/FormMainInvoices.cpp"), "#include <QLabel>\n#include \"app/FormMain.h\"\n");
  write(QStringLiteral("invoices/InvoiceGrid.cpp"), "#include <QTableWidget>\n");
  write(QStringLiteral("invoices/Listed.cpp"), "#include <QLabel>\n");
  EXPECT_EQ(layeringFaults(root.path(), {QStringLiteral("invoices/Listed.cpp")}),
            (QStringList{QStringLiteral("invoices/InvoiceRows.cpp: QtWidgets/QTableWidget"),
                         QStringLiteral("invoices/InvoiceSums.h: app/FormMain.h"),
                         QStringLiteral("invoices/InvoiceTotals.cpp: QLabel")}));
}
