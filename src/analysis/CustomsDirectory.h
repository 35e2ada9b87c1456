#pragma once
// The customs office directory: directorates, areas and posts with their codes, names,
// statistics bases (countries) and links, as parallel text arrays per level. An
// office's identifier is its position in its level, as decimal text.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

struct CustomsDirectory {
  // directorates
  QStringList cusupr_id, cusupr_name, cusupr_cod, cusupr_cnr;
  // areas (one empty entry until the first load)
  QStringList cusobl_id{QString()}, cusobl_name{QString()}, cusobl_cod{QString()}, cusobl_cnr{QString()},
      cusobl_id_upr{QString()};
  // posts (one empty entry until the first load)
  QStringList cus_id{QString()}, cus_name{QString()}, cus_cod{QString()}, cus_cnr{QString()},
      cus_upr{QString()}, cus_obl{QString()};
};

namespace customs {

enum class Level { Directorate, Area, Post };

// The level an office code gives: a directorate has at least 8 characters with "00000"
// at 4..8, an area "000" at 6..8 (and is no directorate); everything else, every code
// shorter than 8 characters included, is a post.
Level levelOf(const QString& code);

// The code without its run of trailing zeros, as far as that run lies after the third
// character.
QString codePrefix(const QString& code);

// The offices of a "CUSTOMSALL=" reply (records ended by "<br>", fields COD, NAM, CNR),
// each level numbered from "0" in reply order, links still empty. Levels the reply does
// not fill stay empty here.
CustomsDirectory parseAll(const QString& reply);

// The offices of a "CUSTOMS=" reply: posts up to the last "<br>", then areas up to the
// last "<br2>", then directorates up to the last "<br3>", identifiers and links as sent.
// `filled` tells which levels had records (directorate, area, post).
CustomsDirectory parseSections(const QString& reply, bool filled[3]);

// Post to directorate, post to area, area to directorate; the last match wins.
void deriveLinks(CustomsDirectory& d);

// `into` takes every level that `loaded` fills; the levels it leaves empty keep what
// they held. Links are derived again over the result.
void merge(CustomsDirectory& into, const CustomsDirectory& loaded);

// One check list as it stands: checked[0] is "Все", checked[k] item k; ids[k - 1] is the
// identifier of item k's office.
struct CheckLevel {
  QVector<bool> checked;
  QStringList ids;
  QStringList texts;  // item texts (k - 1), for the state text
  bool allChecked() const { return !checked.isEmpty() && checked[0]; }
};

// The "FNCUST=" value of the tab's three lists for the base.
QString fncust(const CustomsDirectory& d, const CheckLevel& upr, const CheckLevel& obl,
               const CheckLevel& post, const QString& base);

// "<CHK><PST>..</PST><OBL>..</OBL><UPR>..</UPR></CHK>": per level the checked items'
// texts, prefixes and identifiers in directory order, whatever "Все" shows.
QString stateText(const CustomsDirectory& d, const CheckLevel& upr, const CheckLevel& obl,
                  const CheckLevel& post);

// The chosen offices of the settings window: the checked posts when the posts' "Все" is
// unchecked, else the areas, else the directorates, else none. Names and prefixes in
// directory order, each followed by "#".
void chosenOffices(const CustomsDirectory& d, const CheckLevel& upr, const CheckLevel& obl,
                   const CheckLevel& post, QString* names, QString* prefixes);

// The identifiers of a state text's level ("UPR", "OBL", "PST"), split at "#"; false when
// the text has no identifiers for it.
bool savedIds(const QString& line, const QString& level, QStringList* ids);

}  // namespace customs
}  // namespace tv
