#pragma once
// The analysis settings: whether the invoice calculation loads and calculates with the
// Russian and Belarusian statistics minima, and what the minimum-value requests send
// (cut-off percentages, number of declarations, "без КТС"). Kept in settanaliz.dat of
// the LocalSett folder, one "<TAG>value</TAG>" a line.
//
// The tags name the bases in two ways, as stored files have them: in the load and
// calculate tags "RB" is Russia and "BR" Belarus ("<ANL_RB_PRM>" is the Russian load
// flag), in the КТС, weight and price tags "RF" is Russia and "RB" Belarus.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace tv {

struct AnalysisSettings {
  std::uint8_t analiz_brend_true = 0;  // "Различать BREND при анализе"
  std::uint8_t analiz_rb_true = 0;     // "Проверять цену по РБ если есть ITS"
  std::uint8_t analiz_rf_prim = 0, analiz_rb_prim = 0;  // load the minimum: Russia, Belarus
  std::uint8_t analiz_rf_comp = 0, analiz_rb_comp = 0;  // calculate with it
  std::uint8_t analiz_rf_kts = 0, analiz_rb_kts = 0;    // without КТС ("krn=1")
  QString ves_avg_rf_inp = QStringLiteral("5"), ves_avg_rb_inp = QStringLiteral("5");  // weight cut-off %
  QString its_avg_rf_inp = QStringLiteral("5"), its_avg_rb_inp = QStringLiteral("5");  // price cut-off %
  std::int32_t topn_dek = 0;                   // item index of the number of declarations
  QString topn_min_dek = QStringLiteral("3");  // the number of declarations as text
};

namespace analysis_sett {

// LocalSett/settanaliz.dat of the data folder.
QString settingsPath();

// Applies the lines to `s`, each line examined for every tag (tags in any order, several
// on a line, a later line winning). A flag takes exactly "1" or "0"; a percentage or a
// count takes digits only; anything else leaves the value as it was. An index beyond
// the 32-bit range is ignored.
void applyLines(const QStringList& lines, AnalysisSettings& s);

// The defaults, then the file when it can be read. Never throws; a file that is missing
// or cannot be read leaves the defaults (`error` says why for an unreadable one).
AnalysisSettings readFile(const QString& path, QString* error = nullptr);

// The fourteen lines in the file's order from the values the window shows: an empty
// percentage gives no line.
QStringList fileLines(const AnalysisSettings& s);

}  // namespace analysis_sett
}  // namespace tv
