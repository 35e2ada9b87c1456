#pragma once
// The options of the invoice calculation that the client tab's group "Операции" holds
// besides those of the settings file (shell().settings): the chosen posts and
// settlement variants and the number fields.
#include <QDate>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace tv {

struct InvoiceOptions {
  int transport_true = 0;      // "Транспорт $:"
  int find_cod_algo_auto = 0;  // replace an outdated code
  int non_excel_true = 0;      // "Не открывать Excel"
  QString tran_input = QStringLiteral("1");
  int col_tnved_memory = 0;    // the client's code column while "Подобрать код" is on
  QStringList select_id_post;  // ids of the checked posts, in list order
  QStringList select_compadd_post, select_compadd_name;  // checked settlement variants
  QStringList idcomp_combo_sync;  // IDC of each item of CLCompAdd
  int sel_combo_post_client = 0, sel_comp_post_client = 0;
  QString id_post_ed;          // the post when exactly one is chosen
  QDate anl_its_dto, anl_its_dtd;  // the client book's analysis period (DateTimePicker4/5)
  bool running = false;        // a calculation is in progress
};

InvoiceOptions& invoiceOptions();

// The launch's post check: true when there is no post at all, or when the post list's
// selected item (an index into idPostCombo, -1 for none) names a post with an id.
bool postSelected(const QStringList& idPostCombo, int itemIndex);

// Number fields: "." becomes ","; a second "," and anything but digits, ",", backspace,
// Enter and delete is refused. True when the key is accepted (*key may change).
bool numberFieldKey(const QString& text, QChar* key);

// Gives a number edit its rules: the key filter above, and on change a leading ","
// becomes "0," and the text is copied into *store (when given); with emptyIsInitial an
// emptied text becomes `initial` at once; on leaving, an empty text or one ending with
// "," becomes `initial`.
void installNumberField(QLineEdit* edit, const QString& initial, QString* store, bool emptyIsInitial);

}  // namespace tv
