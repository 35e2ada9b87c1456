/*
 * Fills the price, duty, VAT and settlement cells of invoice rows and writes the totals under
 * them, as hooks that the invoice run calls. The row steps add costs and duties to sums kept in
 * InvoiceRun, and the finish step turns those sums into totals, saves the workbook and opens it.
 * The price step has to come before the step that computes costs, because the price travels
 * between them through the book's price cell. Choices and risk data are shared through inv() and
 * the settlement variants through requests(), so the steps depend on global state as well as on
 * their arguments.
 */
#include "invoices/InvoiceFinishSteps.h"

#include <QTime>

#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "common/RuFormat.h"
#include "common/myfunc.h"
#include "invoices/ClientGrid.h"
#include "invoices/FormSelectIts.h"
#include "invoices/InvoiceFinish.h"
#include "invoices/InvoiceFinishView.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoicePrices.h"
#include "invoices/InvoicePricesRequest.h"
#include "invoices/InvoiceResults.h"
#include "invoices/InvoiceRisks.h"
#include "invoices/InvoiceRun.h"
#include "invoices/InvoiceSettle.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"

namespace tv::invoice {

namespace {

QTime g_begin;  // the run's start, for the final status
QString g_beginText;

QString stpText(const InvoiceRun& run) { return stpInputText(run, inv().stp_input); }

// The duty of the row's parsed text on a cost, the quantity already chosen.
DutyOn dutyOn(const InvoiceRun& run, const RowState& row) {
  // The lambda holds references to the run and the row, so it must not outlive either of them.
  return [&run, &row](double cost, double quantity) {
    DutyInput in;
    in.cost = cost;
    in.percent = row.percent;
    // Both fields get the same value, so specificQuantity returns the caller's choice whichever of
    // the two it picks.
    in.net = quantity;
    in.quantity = quantity;
    in.quantityColumn = inv().col_cnt > 0;
    in.invoiceCurrency = run.invoiceCurrency;
    in.cross = run.cross;
    in.usdRub = run.usdRub;
    in.eurRub = run.eurRub;
    return computeDuty(row.duty, in).duty;
  };
}

// The same choice as in specificQuantity: true means that a specific duty counts by net weight.
// Callers make it here, before they call the DutyOn function, which no longer tells the two
// quantities apart.
bool kgOrNoQuantity(const RowState& row) {
  return row.duty.unit == QStringLiteral("кг") || inv().col_cnt == 0;
}

// Adds the note of a settlement price that needs a net weight, once per row.
void noteNoNet(RowState& row) {
  if (!row.comment.contains(kStpNoNetNote)) row.comment += kStpNoNetNote;
}

// A record of -1 or one past the end gives a default variant, so callers can pass a missing record
// without checking it first.
SettleVariant variantOf(int record) {
  const auto& all = requests().all_post_comp;
  return record >= 0 && record < all.size() ? SettleVariant::fromRecord(all[record]) : SettleVariant();
}

// Keeps the order of layout.settle. Callers match pair k with settlement column k by position
// alone, so the order here must stay that of the columns.
QVector<SettlePair> pairsOf(const InvoiceRun& run) {
  QVector<SettlePair> pairs;
  for (const SettleColumn& c : run.layout.settle) {
    SettlePair p;
    p.postOrder = c.postOrder;
    p.record = c.record;
    p.variantName = c.variantName;
    p.variant = variantOf(c.record);
    pairs.append(p);
  }
  return pairs;
}

void apply(InvoiceRun& run, const QVector<CellWrite>& w) {
  applyWrites(w, run.headerRow, run.grid, run.sheet);
}

// Collects the row's identity for request book b. A column number of 0 means the invoice has no
// such column; the has... flags let the receiver tell that from a column whose cell is empty.
void addRequestRow(InvoiceRun& run, int b, const RowState& row) {
  const ClientRoles& roles = inv();
  RequestRowInput in;
  in.code = row.code;
  in.hasCountry = roles.col_cou > 0;
  in.hasBrand = roles.col_brend > 0;
  in.hasUnit = roles.col_ediz > 0;
  in.distinguishName = run.options.nameMatters;
  if (roles.col_tninfo > 0) in.name = run.cell(roles.col_tninfo, row.row);
  if (in.hasBrand) in.brand = run.cell(roles.col_brend, row.row);
  if (roles.col_fact > 0) in.maker = run.cell(roles.col_fact, row.row);
  if (in.hasCountry) in.country = run.cell(roles.col_cou, row.row);
  if (in.hasUnit) in.unit = run.cell(roles.col_ediz, row.row);
  // value(b) gives a default entry when b has no layout, and the price is read only from a
  // positive column number.
  const int its = run.layout.books.value(b).my_index;
  if (its > 0) in.its = run.cell(its, row.row);
  const IdentityGlobals& id = shell().identity;
  const int country = fileCountryIndex(run);
  in.fileCountryEn = id.cntr_nmen.value(country);
  in.currency = run.invoiceCurrency;
  // the request books keep the rows; the window shows them in the book's grid
  storeRequestRow(run, b, in);
}

}  // namespace

// Must run before the rows: the risk state lives in a global and would otherwise carry over from
// the previous run, and calc2Finish measures the duration from the time taken here.
void calc2AfterSetUp(InvoiceRun&) {
  g_begin = QTime::currentTime();
  g_beginText = ru::formatTime(g_begin);
  inv().risks = RiskState{};
}

// Chooses a price from the stored reply of each post, writes it into the book's price cell and
// files a request row where no usable price came out. Books and posts are parallel lists, so index
// b means the same pair in both.
void calc2RowPrices(InvoiceRun& run, RowState& row) {
  if (run.options.rsk) NewFind_out_rsk(run.text_row_risk.value(row.row), inv().risks);
  // The risk text is read above this exit because it does not depend on the price option or on any
  // request book.
  if (!run.options.its || run.layout.books.isEmpty()) return;
  // every post's VAT rate cell holds the rate its VAT formula multiplies by
  for (int b = 0; b < run.layout.books.size(); ++b)
    run.setBothNumber(run.layout.books[b].my_stavkands2, row.row, row.vatRate, row.vatText);
  QVector<std::optional<double>> prices;
  const ClientRoles& roles = inv();
  for (int b = 0; b < run.layout.books.size() && b < run.posts.size(); ++b) {
    const ChosenPost& post = run.posts[b];
    row.itsUsable = true;
    // The chooser below passes these globals to the selection form, so they must be set before
    // chooseItsPrice runs.
    inv().infnam = roles.col_tninfo > 0 ? run.cell(roles.col_tninfo, row.row) : QString();
    inv().infstr = roles.col_brend > 0 ? run.cell(roles.col_brend, row.row) : QString();
    inv().infprz = roles.col_fact > 0 ? run.cell(roles.col_fact, row.row) : QString();
    const int p = post.postIndex;
    // A post without an index, or a row without replies, gives an empty reply instead of an
    // out-of-range access.
    const QString reply = p >= 0 ? run.text_row_tnved_all.value(row.row).value(p) : QString();
    const QString code = row.code;
    // The captured references point to variables of this loop pass, so the chooser may be used
    // only within it. Without a form it takes the first record, which needs a non-empty list.
    const ItsChooser chooser = [&run, &code, &post, p](const QVector<ItsRecord>& current) {
      TFormSelectIts* form = windows().FormSelectIts;
      if (!form) return itsChoiceText(current.first());
      // A state changed in the form is written into the replies of all rows for that post, so rows
      // still to come see the new state. The `reply` of the current row was copied earlier and
      // stays as it was.
      form->onStateChanged = [&run](int postIndex, const QString& id, const QString& state) {
        for (QStringList& perPost : run.text_row_tnved_all)
          if (postIndex >= 0 && postIndex < perPost.size())
            perPost[postIndex] = setItsState(perPost[postIndex], id, state);
      };
      const QString choice =
          form->choose(current, code, post.name, p, inv().infnam, inv().infstr, inv().infprz);
      // The form outlives this call while the callback refers to the run, so the callback is
      // removed as soon as the choice is made.
      form->onStateChanged = nullptr;
      return choice;
    };
    inv().selest_data = chooseItsPrice(reply, chooser);
    const ItsJudgement j = judgeItsPrice(inv().selest_data, post.name, run.cell(run.layout.my_kom, row.row),
                                         run.options.allCodes);
    row.comment += j.comment;
    if (j.gridCell) run.setGrid(run.layout.books[b].my_index, row.row, *j.gridCell);
    // An entry is added even when there is no price. Skipping it would shift the later ones, and
    // the index from lowestPriceIndex would then colour the wrong book's cell.
    prices.append(run.options.allIts ? j.number : std::nullopt);
    row.itsUsable = j.usable;
    // A row without duty gets no request even if its price is unusable.
    if (!row.noDuty && !row.itsUsable) addRequestRow(run, b, row);
  }
  const int lowest = lowestPriceIndex(prices);
  if (run.options.allIts && lowest >= 0 && run.sheet)
    run.sheet->format(excel::Range(row.row, run.layout.books[lowest].my_index),
                      excel::Format().setFillColor(excel::fromExcelColor(kLowestPriceColor)));
}

// Computes cost, duty, VAT and their sum for each book from the price cell, then adds the row to
// the book's sums. Grid cells get the masked number, while the sheet gets a formula with the
// computed number as its value where a formula can express it.
void calc2RowAfterComment(InvoiceRun& run, RowState& row) {
  const RiskState& rs = inv().risks;
  if (run.options.rsk && rs.my_rsk > 0 && run.grid) {
    // The grid is only ever widened, so once it is large enough later rows skip this. Widening
    // rewrites the captions from column 1 on, which also labels the new columns.
    const int need = riskGridColumns(run.layout.last_cols, rs.my_rsk);
    if (run.grid->ColCount() < need) {
      run.grid->setSize(need, run.grid->RowCount());
      for (int c = 1; c < need; ++c)
        run.grid->setCell(c, 0, QString::number(c) + QStringLiteral(" [") + myfunc::ColsExcel(c) + u']');
    }
    const std::optional<double> net =
        run.col_netto > 0 ? cellNumber(run.cell(run.col_netto, row.row)) : std::nullopt;
    apply(run,
          riskWrites(rs, row.row, run.layout.last_cols, run.col_netto, net, run.layout.my_posh, row.percent));
  }
  if (!run.options.its) return;
  const DutyOn duty = dutyOn(run, row);
  const int r = row.row;
  for (int b = 0; b < run.layout.books.size(); ++b) {
    const BookColumns& bc = run.layout.books[b];
    // An empty cell reads as 0 and goes on, giving zero amounts; a text without a number has no
    // value and skips the book.
    const std::optional<double> price = cellNumber(run.cell(bc.my_index, r));
    if (!price) continue;
    run.setBothNumber(bc.my_index, r, *price, run.cell(bc.my_index, r));
    // Without a net weight column the cost stays 0 and gets no formula, but duty and VAT are still
    // computed from it.
    double cost = 0;
    if (run.col_netto > 0) {
      cost = *price * row.net;
      run.setFormula(bc.my_stoim2, r, run.rowFormula(r, {"=", run.col_netto, "*", bc.my_index}), cost);
    }
    run.setGrid(bc.my_stoim2, r, mask00(cost));
    // For example, price 2 and net weight 100 give cost 200. At 10% the duty is 20, VAT at 20% is
    // (200 + 20) * 20 / 100 = 44, and the last column shows 64.
    const double d = duty(cost, kgOrNoQuantity(row) ? row.net : row.quantity);
    const QString dutyText = mask00(d);
    run.setGrid(bc.my_plat2, r, dutyText);
    // The formula can only express a percentage of the cost, so a row whose duty is not of that
    // kind gets the finished number.
    if (!row.dutyByFormula())
      run.setBothNumber(bc.my_plat2, r, d, dutyText);
    else
      run.setFormula(bc.my_plat2, r, run.rowFormula(r, {"=", bc.my_stoim2, "*", run.layout.my_posh, "/100"}),
                     d);
    const double vat = vatOf(cost, d, row.vatRate);
    run.setGrid(bc.my_platnds2, r, mask00(vat));
    run.setGrid(bc.my_itog2, r, mask00(d + vat));
    run.setFormula(bc.my_platnds2, r,
                   run.rowFormula(r, {"=(", bc.my_stoim2, "+", bc.my_plat2, ")*", bc.my_stavkands2, "/100"}),
                   vat);
    run.setFormula(bc.my_itog2, r, run.rowFormula(r, {"=", bc.my_platnds2, "+", bc.my_plat2}), d + vat);
    // the settlement columns at the agreed price
    if (run.options.stp && !requests().all_post_comp.isEmpty()) {
      QVector<CellWrite> w;
      // One flag gathers the result of all settlement columns, so the note is added after the
      // loop.
      bool noNet = false;
      for (int k = 0; k < bc.my_cost_netto2.size(); ++k) {
        const SettleVariant v = variantOf(bc.settleRecord.value(k, -1));
        loadVariantInUse(requests(), v);
        w << stpCell(r, bc.my_cost_netto2[k],
                     stpAtAgreedPrice(v, price, stpText(run), kgOrNoQuantity(row), row.quantity, row.net,
                                      duty, &noNet),
                     QStringLiteral("0.000#"));
      }
      apply(run, w);
      if (noNet) noteNoNet(row);
    }
  }
  // The sums are taken from the cells read back, not from `cost` and `d`, so a book skipped above
  // still adds whatever its cells hold. New entries from resize start at 0. Note the names:
  // sum_posh2 gathers the cost and sum_plat2 the duty.
  for (int b = 0; b < run.layout.books.size(); ++b) {
    const BookColumns& bc = run.layout.books[b];
    if (run.sum_posh2.size() <= b) run.sum_posh2.resize(b + 1);
    if (run.sum_plat2.size() <= b) run.sum_plat2.resize(b + 1);
    if (auto v = cellNumber(run.cell(bc.my_stoim2, r))) run.sum_posh2[b] += *v;
    if (auto v = cellNumber(run.cell(bc.my_plat2, r))) run.sum_plat2[b] += *v;
  }
}

// Settles the row at the client's own price, one column per variant. It needs both options, at
// least one settlement column and at least one loaded variant.
void calc2RowSettlement(InvoiceRun& run, RowState& row) {
  if (!run.options.clientCost || !run.options.stp || run.layout.my_cost_netto.isEmpty() ||
      requests().all_post_comp.isEmpty())
    return;
  const ClientRoles& roles = inv();
  double n = stpNetColumns(stpText(run));
  ClientStpRow cr;
  // The flag separates an invoice without a unit price column from one whose cell holds no number;
  // unitPrice is empty in both cases.
  cr.hasUnitPriceCol = roles.col_its > 0;
  if (cr.hasUnitPriceCol) cr.unitPrice = cellNumber(run.cell(roles.col_its, row.row));
  if (roles.col_invoice > 0) cr.invoice = cellNumber(run.cell(roles.col_invoice, row.row));
  cr.net = row.net;
  cr.kgOrNoQuantity = kgOrNoQuantity(row);
  cr.quantity = row.quantity;
  const DutyOn duty = dutyOn(run, row);
  const QVector<SettlePair> pairs = pairsOf(run);
  QVector<CellWrite> w;
  // Stops at the shorter list, so a variant without a column, or a column without a variant, is
  // left alone.
  for (int k = 0; k < pairs.size() && k < run.layout.my_cost_netto.size(); ++k) {
    loadVariantInUse(requests(), pairs[k].variant);
    w << stpCell(row.row, run.layout.my_cost_netto[k], stpAtClientPrice(pairs[k].variant, cr, n, duty),
                 QStringLiteral("0.0#"));
  }
  apply(run, w);
  // One ClientStpRow serves all columns and its flag is read after the loop, which gives a single
  // note for the row.
  if (cr.noNet) noteNoNet(row);
}

namespace {
// Serves both area groups: the caller passes the layout, the minimum prices and the two sums that
// belong together. Area a of the layout takes entry a of the row's minima, and a missing entry
// reads as an empty list. Here sumAll gathers the cost and sumPosh the duty, unlike sum_posh2 of
// the books, which holds the cost.
void minimaGroup(InvoiceRun& run, RowState& row, const QVector<tv::invoice::AreaColumns>& areas,
                 const QVector<QStringList>& minima, QVector<double>& sumAll, QVector<double>& sumPosh) {
  AreaRow in;
  in.row = row.row;
  in.netCol = run.col_netto;
  in.net = row.net;
  in.kgOrNoQuantity = kgOrNoQuantity(row);
  in.quantity = row.quantity;
  in.secondNumber = !row.dutyByFormula();
  in.poshCol = run.layout.my_posh;
  in.ndsText = run.text_row_nds.value(row.row);
  in.stpText = stpText(run);
  in.duty = dutyOn(run, row);
  // When this is false, areaWrites gets neither pairs nor settlement columns, and the other area
  // cells are still written.
  const bool stp = run.options.stp && !requests().all_post_comp.isEmpty() && !run.compadd.isEmpty();
  const QVector<SettlePair> pairs = stp ? pairsOf(run) : QVector<SettlePair>();
  for (int a = 0; a < areas.size(); ++a) {
    const tv::invoice::AreaColumns& ac = areas[a];
    // Two types share the name AreaColumns, one in tv and one in tv::invoice. The values are
    // matched by position, so their order must follow the fields of the tv type.
    const tv::AreaColumns cols{ac.its, ac.stoim, ac.plat, ac.stavkands, ac.platnds, ac.itog};
    const AreaResult res =
        areaWrites(in, minima.value(row.row).value(a), cols, pairs, stp ? ac.cost_netto : QVector<int>());
    apply(run, res.writes);
    // The note is looked for first so that the comment cell is rewritten at most once per row,
    // however many areas lack a net weight.
    if (res.noNet && !row.comment.contains(kStpNoNetNote)) {
      // the comment cell is written by now: write it again with the note
      noteNoNet(row);
      run.setGrid(run.layout.my_kom, row.row, row.comment);
      if (run.sheet) run.sheet->setText(row.row, run.layout.my_kom, row.comment);
    }
    // areaWrites handles all pairs in one call; loading the last one leaves the shared state as a
    // loop over the pairs would.
    if (!pairs.isEmpty()) loadVariantInUse(requests(), pairs.last().variant);
    if (sumAll.size() <= a) sumAll.resize(a + 1);
    if (sumPosh.size() <= a) sumPosh.resize(a + 1);
    sumAll[a] += res.cost;
    sumPosh[a] += res.duty;
  }
}
}  // namespace

void calc2RowMinima(InvoiceRun& run, RowState& row) {
  if (!run.options.analiz2 || (inv().col_tnved == 0 && run.col_tnved == 0)) return;
  if (run.options.rf)
    minimaGroup(run, row, run.layout.rf, run.text_row_minrf2, run.my_summ_all_rf2, run.my_summ_posh_rf2);
  if (run.options.rb)
    minimaGroup(run, row, run.layout.rb, run.text_row_minrb2, run.my_summ_all_rb2, run.my_summ_posh_rb2);
}

// Turns the sums of the row steps into totals, so it must run after the last row. The customs fee
// is worked out here from the day's rates, and NLM of the variant goes in as the cash amount.
void calc2Finish(InvoiceRun& run) {
  // The totals start two rows below this one: with 20 as the last data row they fill rows 22 to
  // 26.
  const int ind = run.lastDataRow;
  const QString cur = run.invoiceCurrency;
  auto fee = [&run, &cur](double v) { return customsFee(v, cur, run.usdRub, run.eurRub); };
  // per request book
  if (run.options.stp && run.options.its && !run.layout.books.isEmpty()) {
    for (int b = 0; b < run.layout.books.size(); ++b) {
      const BookColumns& bc = run.layout.books[b];
      for (int k = 0; k < bc.my_cost_netto2.size(); ++k) {
        const SettleVariant v = variantOf(bc.settleRecord.value(k, -1));
        loadVariantInUse(requests(), v);
        // value(b) gives 0 for a book that no row has added to.
        const Settlement s = postSettlement(v, run.sum_posh2.value(b), run.sum_plat2.value(b));
        run.sum_add_comp2 = s.price;
        run.sum_plat_nds = s.vat;
        // In this block the fee is taken on the settlement price; the area and client blocks take
        // it on the summed amount.
        run.my_sbor = fee(s.price);
        // The labels do not depend on k, so further variants write the same cells again, and a
        // book without settlement columns gets no labels.
        apply(run, totalsLabels(TotalsBlock::PerBook, ind, bc.my_itog2));
        apply(run, totalsValues(TotalsBlock::PerBook, ind, bc.my_cost_netto2[k], s, run.my_sbor, v.NLM));
      }
    }
  }
  // per customs area
  auto areaTotals = [&](const QVector<tv::invoice::AreaColumns>& areas, const QVector<double>& sumAll,
                        const QVector<double>& sumPosh) {
    const QVector<SettlePair> pairs = pairsOf(run);
    for (int a = 0; a < areas.size(); ++a) {
      apply(run, totalsLabels(TotalsBlock::PerArea, ind, areas[a].itog));
      run.my_sbor = fee(sumAll.value(a));
      // Labels and fee come before this check, so an area keeps its labels even when settlement is
      // switched off.
      if (!run.options.stp) continue;
      for (int k = 0; k < pairs.size() && k < areas[a].cost_netto.size(); ++k) {
        loadVariantInUse(requests(), pairs[k].variant);
        const Settlement s = postSettlement(pairs[k].variant, sumAll.value(a), sumPosh.value(a));
        run.sum_plat_nds = s.vat;
        apply(run, totalsValues(TotalsBlock::PerArea, ind, areas[a].cost_netto[k], s, run.my_sbor,
                                pairs[k].variant.NLM));
      }
    }
  };
  if (run.options.analiz2) {
    if (run.options.rf) areaTotals(run.layout.rf, run.my_summ_all_rf2, run.my_summ_posh_rf2);
    if (run.options.rb) areaTotals(run.layout.rb, run.my_summ_all_rb2, run.my_summ_posh_rb2);
  }
  // client prices
  if (run.options.clientCost && run.options.stp) {
    const QVector<SettlePair> pairs = pairsOf(run);
    for (int k = 0; k < pairs.size() && k < run.layout.my_cost_netto.size(); ++k) {
      loadVariantInUse(requests(), pairs[k].variant);
      const Settlement s = postSettlement(pairs[k].variant, run.sum_posh, run.sum_plat);
      run.sum_add_comp = s.price;
      run.sum_plat_nds = s.vat;
      run.my_sbor = fee(run.sum_posh);
      apply(run, totalsLabels(TotalsBlock::ClientPrices, ind, run.layout.my_itog));
      apply(run, totalsValues(TotalsBlock::ClientPrices, ind, run.layout.my_cost_netto[k], s, run.my_sbor,
                              pairs[k].variant.NLM));
    }
  }
  // finish: status, save, open
  const QString status = finishStatus(g_beginText, g_begin, QTime::currentTime());
  // The status text is complete by now, so its duration leaves out the time for saving and opening
  // the file.
  hideRunProgress(run);
  if (run.book) run.book->save();
  showRunStatus(run, status);
  // The save above has to come first, or the opened file would lack the totals. If opening fails,
  // the message is shown after the final status.
  if (!run.options.nonExcel && !Ui::openFile(run.workFile))
    showRunStatus(run, QStringLiteral("Не удалось открыть файл: ") + run.workFile);
}

// Must be called before a run starts, since the run reaches these steps through the hooks. Calling
// it again assigns the same functions and changes nothing.
void installInvoiceCalc2Steps() {
  InvoiceRunHooks& h = invoiceRunHooks();
  h.afterSetUp = calc2AfterSetUp;
  h.rowPrices = calc2RowPrices;
  h.rowAfterComment = calc2RowAfterComment;
  h.rowSettlement = calc2RowSettlement;
  h.rowMinima = calc2RowMinima;
  h.finish = calc2Finish;
}

}  // namespace tv::invoice
