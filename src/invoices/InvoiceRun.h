#pragma once
// The invoice calculation started by "Обработка": one run over the working copy of the
// client workbook, as a sequence of named steps over one run context.
//
//   setUp        entry check, working copy, workbook, settlement settings, result
//                columns (layoutHeaders) and one request book per chosen post
//   prepare      "Подготовка данных...": description and statistics batches, the
//                settlement arrays
//   collect      "Обработка данных клиентского файла": per-row codes and countries, the
//                risk, rate and agreed-price batches
//   output       "Начало вывода информации и расчеты": per row the code check, the duty
//                text, the duty, VAT and total at the client's price
//   finish       hooks.finish, or (without one) saving the working copy
//
// Extension points (InvoiceRunHooks, set once by the code that owns the steps; each
// may be empty):
//   afterSetUp(run)          after the result columns and the request books
//   afterLookups(run)        after every batch lookup, before the output pass
//   rowPrices(run, row)      output pass, before the client-price calculation: the row's
//                            risk records, the agreed price per post and the request
//                            book rows, the lowest-price mark
//   rowAfterComment(run,row) after the row's comment went to the grid: risk columns and
//                            the agreed-price calculation per post
//   rowSettlement(run, row)  after the workbook formulas of the client price: the
//                            settlement columns
//   rowMinima(run, row)      last in the row, after the comment cell: the statistics
//                            minima blocks
//   afterRows(run)           after the output pass
//   finish(run)              settlement per post, fee, totals and saving; when empty the
//                            run saves its working copy (run.book.save())
// A hook runs on the window thread; a hook that throws ends the run like any error
// (the workbook is not saved, the launch state is restored). Rows of the output pass
// that are skipped (outside the data range, or no code) do not reach the row hooks
// except rowMinima, which gets only data rows with a code.
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <initializer_list>
#include <memory>

#include "excel/Workbook.h"
#include "invoices/ClientRoles.h"
#include "invoices/InvoiceBatch.h"
#include "invoices/InvoiceCalc.h"

class TFormMain;

namespace tv {
class ClientGridModel;
}

namespace tv::invoice {

// ---- options of a run (a snapshot taken at the start) ---------------------------------
struct RunOptions {
  bool its = false;                            // its_true_read
  bool allIts = false;                         // all_its_true_read
  bool rsk = false;                            // rsk_true_read
  bool clientCost = false;                     // comp_clients_true
  bool stp = false;                            // add_stp_comp_true
  bool transport = false;                      // transport_true
  bool findCode = false;                       // fnd_true_read
  bool algoAuto = false;                       // find_cod_algo_auto
  bool nameMatters = false;                    // tnved_name_true
  bool nonExcel = false;                       // non_excel_true
  bool analiz2 = false;                        // analiz_true2
  bool analizAllPeriod = true;                 // CBAnaliz
  bool allCodes = false;                       // CBAllCodZapros
  bool rf = false, rb = false, brand = false;  // analiz_rf_comp2, analiz_rb_comp2, analiz_brend_true2
  QString tranInput = QStringLiteral("1");     // tran_input
  QString dateFrom, dateTo;                    // "yyyy-mm-dd" of the analysis period
};

// A chosen post.
struct ChosenPost {
  QString id;
  QString name;
  QString email;
  int postIndex = -1;  // index in id_post_combo, -1 when not listed
};

// One settlement column: chosen post, record of all_post_comp, chosen variant.
struct SettleColumn {
  int postOrder = 0;  // index of the post among the chosen posts
  int record = 0;     // index in all_post_comp
  QString postName;
  QString variantName;  // NAM
};

// ---- the result columns ---------------------------------------------------------------
struct Header {
  int col = 0;
  QString grid;      // text in the grid
  QString excel;     // text in the workbook
  double width = 0;  // 0: left as it is
  bool wrap = true;
  QString numberFormat;  // "" or "@"
};

struct BookColumns {  // per request book (chosen post)
  int my_index = 0, my_stoim2 = 0, my_plat2 = 0, my_stavkands2 = 0, my_platnds2 = 0, my_itog2 = 0;
  QVector<int> my_cost_netto2;  // one per settlement variant of the post
  QVector<int> settleRecord;    // the all_post_comp index of each of them
};

struct AreaColumns {  // per customs area, RF or RB block
  QString code, name;
  int its = 0, stoim = 0, plat = 0, stavkands = 0, platnds = 0, itog = 0;
  QVector<int> cost_netto;  // one per SettleColumn
};

struct HeaderLayout {
  int my_posh = 0, my_tnved = 0, my_stoim = 0, my_transport = 0, my_plat = 0, my_stavkands = 0,
      my_platnds = 0, my_itog = 0, my_kom = 0, last_cols = 0, cnt_cols = 0;
  QVector<int> my_cost_netto;    // one per SettleColumn
  QVector<SettleColumn> settle;  // the settlement columns, in order
  QVector<BookColumns> books;    // one per chosen post (only with agreed prices)
  QVector<AreaColumns> rf, rb;
  QVector<Header> headers;  // every header placed, in order
};

struct LayoutInput {
  int col_next = 0;
  int my_posh = 0;  // kept from an earlier run on the same workbook, else 0
  RunOptions options;
  QVector<ChosenPost> posts;         // in select_id_post order
  QStringList compadd;               // select_compadd_post
  QStringList areaCodes, areaNames;  // cus_cd, cus_nm (already with "Все" when needed)
};

// The result columns of the options (needs all_post_comp for the settlement variants).
HeaderLayout layoutHeaders(const LayoutInput& in);
// cus_cd / cus_nm from cus_calc_its / cus_name_its: split at "#", one area "Все" with an
// empty code when fewer than one is chosen.
void customsAreas(const QString& codes, const QString& names, QStringList* cd, QStringList* nm);

// ---- one row of the output pass -------------------------------------------------------
struct RowState {
  int row = 0;
  QString comment;
  QString code;      // find_excel
  QString dutyText;  // result_excel
  DutyParts duty;
  bool noDuty = false;     // "пошлина не найдена"
  bool itsUsable = false;  // the agreed-price flag of the row (reset per row)
  QString countryCell;
  double gross = 1, net = 1, unitPrice = 0, invoiceCost = 0, quantity = 0, transport = 0;
  double percent = 0;
  double cost = 0, dutySum = 0, vat = 0, total = 0;
  QString vatText;  // the VAT rate as written
  double vatRate = 18;
  bool netEmpty = false;    // net cell blank: the cost formula is not written
  bool poshNumber = false;  // "Пошлина ставка+" holds a number the duty formulas can use
  // the duty cells get the formula over "Пошлина ставка+" (an ad-valorem duty), else the number
  bool dutyByFormula() const { return !duty.hasSecond() && poshNumber; }
};

// ---- the run --------------------------------------------------------------------------
struct InvoiceRun {
  TFormMain* main = nullptr;  // may be null (tests): no status line, no request-book pages
  ClientGridModel* grid = nullptr;
  RunOptions options;
  ClientRoles roles;                 // the column roles at the start
  int fileCountryIndex = 0;          // ComboBox2's item (without a country column)
  int currencyIndex = 0;             // ComboBox1's item
  QString frstFile;                  // frst_file_excel
  int my_posh = 0;                   // "Пошлина ставка+" of an earlier run on this workbook
  QString edit_stp;                  // EditStp's text
  QString edit_cross;                // EditCross's text (sum_input)
  QSqlDatabase settDb, baseDb;       // countries (CountryVed), nomenclature (codstnved)
  const RateTable* rates = nullptr;  // the in-memory rate table
  LookupContext lookup;
  // status line (1033) and progress bar; may be empty
  std::function<void(const QString&)> status;
  std::function<void(int position, int maximum)> progress;
  // lets the window repaint (once per row)
  std::function<void()> pump;
  QVector<ChosenPost> posts;
  QStringList compadd;  // select_compadd_post
  QStringList cus_cd, cus_nm;
  int cus_cnt = 1;

  QString workFile;  // file_excel
  std::unique_ptr<excel::Workbook> book;
  // The client's workbook as read at open: it becomes `book` when the working copy made
  // for the run holds the very bytes it was read from.
  std::shared_ptr<excel::Workbook> openBook;
  excel::Worksheet* sheet = nullptr;
  HeaderLayout layout;

  int headerRow = 0;    // inl_client during the run
  int lastDataRow = 0;  // ind_client
  int rowNext = 0;      // row_next
  int colNext = 0;      // col_next
  double brutoSum = 0;  // bruto_sum
  // reloads all_post_comp (TFormInst::ReadAllComp); may be empty
  std::function<void()> loadSettlements;
  // makes the request books of the chosen posts (pages, per-book arrays); may be empty
  std::function<void(InvoiceRun&)> makeBooks;

  // invoice currency and the rates of the output pass
  QString invoiceCurrency;
  std::optional<double> cross;  // sum_input as a number
  double usdRub = 0, eurRub = 0;

  // per-row arrays (index = row, entry 0 unused)
  QStringList text_row_tnved_info, text_row_tnved, text_row_posh, text_row_name, text_row_risk, text_row_nds;
  QVector<QStringList> text_row_minrf2, text_row_minrb2;  // [row][area]
  QVector<QStringList> text_row_tnved_all;                // [row][index in id_post_combo]
  QVector<QString> country_id, country_alpha2;            // the row's country, empty when not found
  QVector<bool> country_missing;                          // the row's country is not listed
  // response notes of the lookups
  QString text_resp_its, text_resp_rsk, text_resp_rb, text_resp_rf, text_resp_info;
  // batches (emptied once sent)
  QString srt_tninfo, sbor_str, snd_str3, snd_str2;
  QStringList snd_str_all_stp;  // one per chosen post

  // run values
  double sum_posh = 0, sum_plat = 0, sum_posh4 = 0, sum_plat4 = 0, cost_netto = 0, sum_add_comp = 0,
         sum_add_comp2 = 0, sum_plat_nds = 0, sum_add_sale = 0, sum_add_bank = 0, sum_trans_res = 0,
         my_sbor = 0;
  int select_its = 0;
  double my_nds = 18;
  QVector<double> sum_posh2, sum_plat2;                                                  // per book
  QVector<double> my_summ_all_rf2, my_summ_posh_rf2, my_summ_all_rb2, my_summ_posh_rb2;  // per area

  QString formulaBuffer;  // rowFormula's text
  double vatTextRate = 0;  // the VAT rate last written, and its text
  QString vatText;
  QString ndsText;  // the VAT rate text last read, its number and whether it is one
  double ndsValue = 0;
  bool ndsNumber = false;
  QString rowNotes;  // " " and the batch requests' notes, for every row's comment

  // the parsed duty texts of the run, by text (an invoice has few distinct ones)
  QHash<QString, DutyParts> dutyCache;

  // the column roles as the run uses them (col_tnved may point at "ТНВЭД+"; col_netto
  // is the column of the row being written's net weight, the gross column when the row
  // has no net weight of its own)
  int col_tnved = 0, col_netto = 0;

  // ---- cell helpers: the grid and the workbook at once ----
  // The grid's text, held until the grid next changes.
  const QString& cell(int col, int row) const;
  void setGrid(int col, int row, const QString& text);
  void setBoth(int col, int row, const QString& text);  // grid text, workbook text
  void setBothNumber(int col, int row, double v, const QString& gridText);
  void setFormula(int col, int row, const QString& formula, double cached);
  static QString L(int col, int row);  // "B7"
  static void appendRef(QString& out, int col, int row);  // L(col, row) appended
  // One part of a row formula: a text, or a column whose cell on the row is referenced.
  struct FormulaPart {
    FormulaPart(const char* t) : text(t) {}
    FormulaPart(int c) : col(c) {}
    const char* text = nullptr;  // Latin-1
    int col = 0;
  };
  // A formula over cells of one row, built in a buffer the run keeps, so that the many
  // formulas of a run allocate nothing here: {"=", 16, "*", 15, "/100"} on row 7 gives
  // "=P7*O7/100". The text stays until the next call.
  const QString& rowFormula(int row, std::initializer_list<FormulaPart> parts);
  // What computeDuty needs for a row at a cost (net, quantity, currency, rates).
  DutyInput dutyInput(const RowState& row, double cost) const;
  bool dataRow(int row) const { return row > headerRow && row < lastDataRow + 1; }
};

struct InvoiceRunHooks {
  std::function<void(InvoiceRun&)> afterSetUp;
  std::function<void(InvoiceRun&)> afterLookups;
  std::function<void(InvoiceRun&, RowState&)> rowPrices;
  std::function<void(InvoiceRun&, RowState&)> rowAfterComment;
  std::function<void(InvoiceRun&, RowState&)> rowSettlement;
  std::function<void(InvoiceRun&, RowState&)> rowMinima;
  std::function<void(InvoiceRun&)> afterRows;
  std::function<void(InvoiceRun&)> finish;
};
InvoiceRunHooks& invoiceRunHooks();

// The run (TFormMain::InvoceRes calls it); throws on an unexpected error after the
// workbook was opened (the workbook is then dropped unsaved). False when the entry check
// or the copy stopped it (the status line says why).
bool runInvoice(InvoiceRun& run);

// A test seam: called at the start of every output-pass row (throw to inject a failure).
void setRowProbeForTests(std::function<void(int row)> probe);

}  // namespace tv::invoice
