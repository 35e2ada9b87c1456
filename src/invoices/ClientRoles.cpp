#include "invoices/ClientRoles.h"

namespace tv {

QString roleCaption(int code) {
  switch (code) {
    case FieldIts:
      return QStringLiteral("Итс");
    case FieldNetto:
      return QStringLiteral("Нетто");
    case FieldEdiz:
      return QStringLiteral("Ед. измерения");
    case FieldCnt:
      return QStringLiteral("Количество");
    case FieldTnved:
      return QStringLiteral("Код ТНВЭД");
    case FieldBrutto:
      return QStringLiteral("Брутто");
    case FieldCou:
      return QStringLiteral("Страна");
    case FieldTninfo:
      return QStringLiteral("Описание");
    case FieldBrend:
      return QStringLiteral("Бренд");
    case FieldInvoice:
      return QStringLiteral("Стоимость");
    case FieldFact:
      return QStringLiteral("Производитель");
    default:
      return QString();
  }
}

const int* ClientRoles::column(int code) const { return const_cast<ClientRoles*>(this)->column(code); }

int* ClientRoles::column(int code) {
  switch (code) {
    case FieldIts:
      return &col_its;
    case FieldNetto:
      return &col_netto;
    case FieldEdiz:
      return &col_ediz;
    case FieldCnt:
      return &col_cnt;
    case FieldTnved:
      return &col_tnved;
    case FieldBrutto:
      return &col_brutto;
    case FieldCou:
      return &col_cou;
    case FieldTninfo:
      return &col_tninfo;
    case FieldBrend:
      return &col_brend;
    case FieldInvoice:
      return &col_invoice;
    case FieldFact:
      return &col_fact;
    default:
      return nullptr;
  }
}

const QString* ClientRoles::headerText(int code) const {
  return const_cast<ClientRoles*>(this)->headerText(code);
}

QString* ClientRoles::headerText(int code) {
  switch (code) {
    case FieldIts:
      return &txt_its;
    case FieldNetto:
      return &txt_netto;
    case FieldEdiz:
      return &txt_ediz;
    case FieldCnt:
      return &txt_cnt;
    case FieldTnved:
      return &txt_tnved;
    case FieldBrutto:
      return &txt_brutto;
    case FieldCou:
      return &txt_cou;
    case FieldTninfo:
      return &txt_tninfo;
    case FieldBrend:
      return &txt_brend;
    case FieldInvoice:
      return &txt_invoice;
    case FieldFact:
      return &txt_fact;
    default:
      return nullptr;
  }
}

void ClientRoles::clearRoles() {
  for (int code : kColumnFields) {
    *column(code) = 0;
    headerText(code)->clear();
  }
}

bool ClientRoles::sameRoles(const ClientRoles& o) const {
  for (int code : kColumnFields)
    if (columnOf(code) != o.columnOf(code) || headerTextOf(code) != o.headerTextOf(code)) return false;
  return true;
}

}  // namespace tv
