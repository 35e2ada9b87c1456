#pragma once
// The tab "Анализ данных ВЭД" against the stand-in service: the window-test environment
// with the data root in the private folder (the statistics settings files live there),
// the field scrambler of the source tree, this workstation's ident "GI" and a short
// country list; statWindow() builds the main window as the program's, with the
// statistics settings window beside it. Tear-down closes the result windows, the main
// window and the settings window, in that order.
#include <QComboBox>
#include <QStringList>
#include <memory>

#include "analysis/FormAnalizIts.h"
#include "analysis/FormStat.h"
#include "app/CountryLists.h"
#include "common/ScramblerConfig.h"
#include "support/WindowEnv.h"

namespace tv::test {

class StatTabEnv : public WindowEnv {
 protected:
  StatTabEnv() {
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    shell().start.pathuser = QStringLiteral("/Brelmond");
    shell().identity.global_ident = QStringLiteral("GI");
    useCountries({"DE", "CN"}, {"Германия", "Китай"});
    ScramblerConfig cfg;
    EXPECT_EQ(readScramblerConfigFile(TV_SOURCE_DIR "/config/scramblers.conf", cfg), QString());
    scrambler_ = std::make_unique<ScopedScramblerConfig>(cfg);
  }
  ~StatTabEnv() override {
    closeStatWindow();
    qunsetenv("TARVELIN_DATA_ROOT");
  }
  void TearDown() override { closeStatWindow(); }

  // The country arrays of the identity (after their empty row 0), for a window built later.
  static void useCountries(const QStringList& alpha2, const QStringList& names) {
    shell().identity.cntr_buk2 = QStringList{QString()} + alpha2;
    shell().identity.cntr_nmru = QStringList{QString()} + names;
  }

  // The main window as the program's, the statistics settings window beside it, and the
  // country box of the tab filled from the identity's countries as the start-up fills it.
  TFormMain& statWindow() {
    if (hasWindow()) return window();
    if (!windows().FormAnalizIts) windows().FormAnalizIts = new TFormAnalizIts;
    TFormMain& w = window();
    windows().FormMain = &w;
    QStringList lines{kAllCountries};
    const auto& id = shell().identity;
    for (qsizetype k = 1; k < id.cntr_buk2.size(); ++k)
      lines << id.cntr_nmru.value(k) + QStringLiteral(" (") + id.cntr_buk2[k] + u')';
    if (lines.size() > 1) w.ComboBox7->addItems(lines);
    return w;
  }

  void closeStatWindow() {
    TFormStat::deleteResultWindows();
    closeWindow();
    delete windows().FormAnalizIts;
    windows().FormAnalizIts = nullptr;
  }

 private:
  std::unique_ptr<ScopedScramblerConfig> scrambler_;
};

}  // namespace tv::test
