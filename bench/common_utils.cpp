// Speed of the shared routines that run over whole texts: stemming (every nomenclature
// search), the field scrambler (whole service replies) and the digest.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "common/FieldScrambler.h"
#include "common/ScramblerConfig.h"
#include "common/myfunc.h"

namespace {

void BM_WordStem(benchmark::State& state) {
  // The literal is joined from two pieces; the space that ends the first keeps its last word
  // apart. Split before the timed loop, it gives 16 words, so the clock covers stemming alone.
  const QStringList words =
      QStringLiteral(
          "машины оборудование пластмассовые изделия для упаковки товаров прочие части аппаратуры "
          "электрические нагревательные приборы текстильные материалы пропитанные")
          .split(u' ');
  for (auto _ : state)
    for (const QString& w : words) benchmark::DoNotOptimize(myfunc::WordStem(w));
  // Each iteration stems the whole list, so the rate reads as words per second, not lists.
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_WordStem);

void BM_FieldScramblerRoundTrip(benchmark::State& state) {
  tv::ScramblerConfig cfg;
  // An empty return counts as success here; other text skips the benchmark.
  if (!tv::readScramblerConfigFile(QStringLiteral(TV_SOURCE_DIR "/config/scramblers.conf"), cfg).isEmpty()) {
    state.SkipWithError("no scrambler configuration");
    return;
  }
  // Declared outside the loop so that the configuration stays in force for both directions.
  tv::ScopedScramblerConfig scope(cfg);
  QString reply;
  while (reply.size() < state.range(0))
    reply += QStringLiteral("<RI>8517120000</RI><RS>Профиль риска 55/10</RS><br>");
  // Records are 51 characters: for 64, two make 102, cut here to exactly 64.
  reply.truncate(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tv::ReadCodeOpenKey16(tv::WriteCodeOpenKey16(reply)));
  // Doubled because each iteration passes the text through both directions.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_FieldScramblerRoundTrip)->Arg(64)->Arg(64 << 10);

void BM_Md5(benchmark::State& state) {
  const QString text(int(state.range(0)), u'a');
  for (auto _ : state) benchmark::DoNotOptimize(myfunc::md5(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
