#pragma once
// The settlement dialog "Расчет поста": the name and the six charges of one settlement of
// a post, saved as a new settlement or as a change on the service, and the deletion or
// restoration of a settlement.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace tv {

// The working values of the open settlement.
struct CompPostGlobals {
  QString id_comp_post;  // IDC of the settlement being edited; "" = a new one
  QString name_txt_post, cost_txt_post, svh_txt_post, bank_txt_post, trn_txt_post, addprice_txt_post,
      nalmoney_txt_post, bank_chek_txt_post;
};
CompPostGlobals& compPost();

namespace comppost {
// The key rule of a number box: "." becomes ","; a second "," and anything but a digit,
// ",", Backspace, Enter or Delete are refused (the result is then a null QChar).
QChar filterKey(QChar key, bool boxHasComma);
// A changed text: one that begins with "," becomes "0,".
QString afterChange(const QString& text);
// A left box: an empty text, or one whose first comma is its last character, becomes "0".
QString afterExit(const QString& text);
// The text as sent: a decimal number with the comma as separator, sent with "."; false
// when it is no such number.
bool toSent(const QString& text, QString* sent);
}  // namespace comppost

}  // namespace tv

class TFormCompPost : public QDialog {
  Q_OBJECT
 public:
  explicit TFormCompPost(QWidget* parent = nullptr);
  ~TFormCompPost() override;

  // Reads the settlement id_comp_post into the working values; false (the values and the
  // id as they were, the reason in the tools window's status panel) when nothing was read.
  bool ReadCompPost();
  // Saves the boxes as a new settlement of id_post_ed or as a change of id_comp_post,
  // then reloads the settlements of all posts.
  void SaveCompPost();
  // Sets the removed mark of id_comp_post on the service: "1" deletes, "0" restores.
  void DelCompPost(const QString& recv);
  // The boxes from the working values.
  void ShowValues();
  void SpeedButton2Click();  // "Сохранить"
  void SpeedButton1Click();  // "Закрыть"

  QLineEdit *EditName = nullptr, *EditCost = nullptr, *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr,
            *Edit4 = nullptr, *Edit5 = nullptr;
  QCheckBox* CBBank = nullptr;
  QToolButton *SpeedButton2 = nullptr, *SpeedButton1 = nullptr;

 private:
  QLineEdit* numberBox(const char* name);
};
