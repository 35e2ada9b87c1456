/*
 * Converts the analysis settings to and from lines of tagged values. Two tables pair a tag with a
 * member of AnalysisSettings, and both directions go through them. readFile starts from a default
 * object and lets applyLines overlay the values it accepts; fileLines produces the lines but
 * leaves writing them to its caller.
 */
#include "analysis/AnalysisSettings.h"

#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "app/WorkstationIdentity.h"
#include "common/myfunc.h"

namespace tv::analysis_sett {

namespace {

// The pairing goes by this table, not by likeness of names: ANL_RB_PRM carries analiz_rf_prim.
struct FlagTag {
  const char* tag;
  std::uint8_t AnalysisSettings::*flag;
};

// In the file's order of lines 1-4 and 11-14.
const FlagTag kFlags[] = {
    {"ANL_BR", &AnalysisSettings::analiz_brend_true},   {"ANL_RB", &AnalysisSettings::analiz_rb_true},
    {"ANL_RF_KTS", &AnalysisSettings::analiz_rf_kts},   {"ANL_RB_KTS", &AnalysisSettings::analiz_rb_kts},
    {"ANL_BR_PRM", &AnalysisSettings::analiz_rb_prim},  {"ANL_RB_PRM", &AnalysisSettings::analiz_rf_prim},
    {"ANL_BR_COMP", &AnalysisSettings::analiz_rb_comp}, {"ANL_RB_COMP", &AnalysisSettings::analiz_rf_comp},
};

struct TextTag {
  const char* tag;
  QString AnalysisSettings::*text;
};

const TextTag kPercents[] = {
    {"ANL_VES_RF", &AnalysisSettings::ves_avg_rf_inp},
    {"ANL_VES_RB", &AnalysisSettings::ves_avg_rb_inp},
    {"ANL_ITS_RF", &AnalysisSettings::its_avg_rf_inp},
    {"ANL_ITS_RB", &AnalysisSettings::its_avg_rb_inp},
};

QString flagText(std::uint8_t on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

QString settingsPath() {
  return dataFolder(shell().start.pathuser) + QStringLiteral("/LocalSett/settanaliz.dat");
}

// A missing or rejected value leaves its field as it was; when a tag repeats, the later line wins.
void applyLines(const QStringList& lines, AnalysisSettings& s) {
  for (const QString& line : lines) {
    for (const FlagTag& f : kFlags) {
      const QString v = tagged::value(line, QLatin1String(f.tag));
      if (v == QLatin1String("1"))
        s.*f.flag = 1;
      else if (v == QLatin1String("0"))
        s.*f.flag = 0;
    }
    for (const TextTag& t : kPercents) {
      const QString v = tagged::value(line, QLatin1String(t.tag));
      if (myfunc::JustDigits(v)) s.*t.text = v;
    }
    const QString index = tagged::value(line, QStringLiteral("ANL_TOPN"));
    if (myfunc::JustDigits(index)) {
      // Digits alone can still overflow an int: 99999999999 fails here and topn_dek keeps its
      // value.
      bool ok = false;
      const int n = index.toInt(&ok);
      if (ok) s.topn_dek = n;
    }
    const QString count = tagged::value(line, QStringLiteral("ANL_TOPN_ZN"));
    if (myfunc::JustDigits(count)) s.topn_min_dek = count;
  }
}

// If reading fails, the result is the defaults; a non-null error is overwritten on success too.
AnalysisSettings readFile(const QString& path, QString* error) {
  AnalysisSettings s;
  QStringList lines;
  QString why;
  if (tagged::readLines(path, &lines, &why)) applyLines(lines, s);
  if (error) *error = why;
  return s;
}

QStringList fileLines(const AnalysisSettings& s) {
  QStringList out;
  // The table's position decides the output: entries 0-3 go before the percentages, 4-7 last. A
  // ninth entry would be read but not written unless these bounds change.
  for (int i = 0; i < 4; ++i)
    out << tagged::element(QLatin1String(kFlags[i].tag), flagText(s.*kFlags[i].flag));
  // An empty percentage gets no line.
  for (const TextTag& t : kPercents)
    if (!(s.*t.text).isEmpty()) out << tagged::element(QLatin1String(t.tag), s.*t.text);
  out << tagged::element(QStringLiteral("ANL_TOPN"), QString::number(s.topn_dek))
      << tagged::element(QStringLiteral("ANL_TOPN_ZN"), s.topn_min_dek);
  for (int i = 4; i < 8; ++i)
    out << tagged::element(QLatin1String(kFlags[i].tag), flagText(s.*kFlags[i].flag));
  return out;
}

}  // namespace tv::analysis_sett
