#pragma once
// State of the warehouse requests: settlement variants of posts, remembered post
// templates and the request books of the requests tab.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

// One settlement variant of a post as the service lists it. CSL to NLM are number
// texts with "." or "," as decimal separator; an empty text counts as 0.
struct TCompAdd {
  int idsize = 0;  // index in the list
  QString DEL;
  QString IPT;       // id of the post
  QString NAM;       // name of the variant
  QString CSL;       // discount on the customs value, per cent
  QString SVH;       // warehouse services
  QString BNK;       // bank commission, per cent
  QString TRS;       // transport
  QString ADS;       // additional costs
  QString NLM;       // cash
  QString IDC;       // id of the variant
  bool BNC = false;  // bank-transfer check
};

// The remembered post template of one post.
struct TWorkShablon {
  QString idpost;
  int idsize = 0;
  QString idshabl;  // ShablonsPost.Id
};

struct RequestsGlobals {
  QVector<TCompAdd> all_post_comp;
  // one settlement variant loaded for a computation
  double cost_cmp_post = 0, svh_price_post = 0, bank_post = 0, trans_post = 0, addprice_post = 0,
         nalmoney_post = 0;
  bool bank_chek_post = false;
  // per (chosen post, chosen variant) pair of the invoice calculation
  QVector<double> cost_cmp_post_mas, svh_price_post_mas, bank_post_mas, trans_post_mas, addprice_post_mas,
      nalmoney_post_mas;
  QVector<bool> bnk_post_mas;
  QVector<TWorkShablon> SaveWorkPost;

  // request books, indexed by book
  int Tab_index = 0;
  QStringList new_zapros_post;
  QVector<int> new_zapros_cnt;
  QVector<bool> new_zapros_bol;
  QStringList postmail_global{QString()};
  QStringList fileexcel_global{QString()};
  QStringList save_dialog_zapros{QString()};
  QStringList zapros_saved_path;  // per book: the full path of its last save
  QVector<int> select_shablons_post{0};
  QVector<int> glcol_svh{0};
  QVector<int> glrow_svh{0};
  // template column layout of each book
  QVector<int> tnv_cl, its_cl, nam_cl, inf_cl, cou_cl, val_cl, izm_cl, bre_cl, sez_cl, fact_cl, frs_rw,
      lst_rw;
  QStringList tnv_txt, its_txt, nam_txt, inf_txt, cou_txt, val_txt, izm_txt, bre_txt, sez_txt, fact_txt,
      frs_txt, lst_txt;
  QVector<bool> tnv_b1, its_b1, nam_b1, inf_b1, cou_b1, val_b1, izm_b1, bre_b1, sez_b1, fact_b1, frs_b1,
      lst_b1;
  int cnt_max_zapros = 0;
  // the pointed and selected cells shared by the book grids, the date column of a reply
  int gcol2 = 0, grow2 = 0;
  bool date_bol = false;
  int date_cl = 0;
  QString date_txt;
  // first and last data row of the reply on page 0, the reply's outcome
  int fr_zap = 2, ls_zap = 0;
  bool work_file_post = false;  // a reply workbook is open on the tab
  bool true_read_file = false;
  QString koments;
  // the template chooser's items (index 0 stays empty)
  QStringList cb_shablons_post_id, cb_shablons_post_excel, cb_shablons_post_idglobal, cb_shablons_post_name;
  // the reply being read on the requests tab
  QString idpost_global;
  QString open_mail_file;
  QString file_open_for_post;
  QString idpost_date;
  int silent_mode = 0;  // 1 while a reply from mail is processed without questions
  // Counts the replies put on the tab (and "Закрыть"): a run of "Обработать ответ" writes
  // its cleaned cells and resets the page only while the reply it started on is there.
  int reply_generation = 0;

  // the post template being chosen, edited or saved
  QString shablon_post_name;              // name of the current template; empty = none
  QString post_name;                      // name of the current post as the post chooser shows it
  QString idshabpost_global;              // ShablonsPost.Id of the current template; empty = new
  QString id_global_post_shablon;         // the service's id of the current template
  QString id_global_post_shablon_repair;  // the id a template already has when sent again
  QString file_excel_shablon;             // full path of the source workbook of a new template
  QString file_excel_post_global;         // file name of the template workbook an upload sends
  QString gl_post_text;                   // field list of the template being saved
  bool post_vubor = false;                // a template was chosen or started on the requests tab

  // Resets the layout of one book: every role, header text, first and last row and both
  // pick modes. Entries are only ever added (the arrays grow to hold the book), never
  // removed, so resetting book 0 leaves the books after it as they are.
  void clearLayout(int book);
};

RequestsGlobals& requests();

}  // namespace tv
