#pragma once
// The column roles of a client workbook: which column holds which field of an invoice
// and the header text that stands in it. Each field has a code (1 to 13) under which a
// client template stores it; codes 11 (file country) and 12 (currency) are combo
// choices, not columns.
#include <QString>

namespace tv {

enum ClientField : int {
  FieldIts = 1,           // ИТС (customs value index)
  FieldNetto = 2,         // net weight
  FieldEdiz = 3,          // unit of measure
  FieldCnt = 4,           // quantity
  FieldTnved = 5,         // TN VED code
  FieldBrutto = 6,        // gross weight
  FieldCou = 7,           // country of origin
  FieldTninfo = 8,        // goods description
  FieldBrend = 9,         // brand or trade mark
  FieldInvoice = 10,      // cost by invoice
  FieldFileCountry = 11,  // item of the file country combo
  FieldCurrency = 12,     // item of the currency combo
  FieldFact = 13,         // maker
};

// The codes that name a column, in code order.
inline constexpr int kColumnFields[] = {FieldIts,   FieldNetto,   FieldEdiz, FieldCnt,
                                        FieldTnved, FieldBrutto,  FieldCou,  FieldTninfo,
                                        FieldBrend, FieldInvoice, FieldFact};

// The header caption of a role's column in the client grid ("Код ТНВЭД", "Нетто", ...);
// empty for codes that name no column.
QString roleCaption(int code);

struct ClientRoles {
  // column numbers, 0 = not assigned
  int col_its = 0;
  int col_netto = 0;
  int col_ediz = 0;
  int col_cnt = 0;
  int col_tnved = 0;
  int col_brutto = 0;
  int col_cou = 0;
  int col_tninfo = 0;
  int col_brend = 0;
  int col_invoice = 0;
  int col_fact = 0;
  // the header texts standing in those columns
  QString txt_its;
  QString txt_netto;
  QString txt_ediz;
  QString txt_cnt;
  QString txt_tnved;
  QString txt_brutto;
  QString txt_cou;
  QString txt_tninfo;
  QString txt_brend;
  QString txt_invoice;
  QString txt_fact;

  // The column and the header text of a field code; null for 11, 12 and unknown codes.
  int* column(int code);
  const int* column(int code) const;
  QString* headerText(int code);
  const QString* headerText(int code) const;
  int columnOf(int code) const {
    const int* c = column(code);
    return c ? *c : 0;
  }
  QString headerTextOf(int code) const {
    const QString* t = headerText(code);
    return t ? *t : QString();
  }

  // Every column to 0, every header text emptied.
  void clearRoles();
  ClientRoles& roles() { return *this; }
  const ClientRoles& roles() const { return *this; }
  bool sameRoles(const ClientRoles& o) const;
};

}  // namespace tv
