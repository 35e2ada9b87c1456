#pragma once
// The program's shared utility routines: digests, the stored string record, text,
// number and date helpers, files and folders, Excel column letters, the program's own
// text scramblers, and a few widget helpers. Texts are QString (UTF-16, lengths and
// positions in UTF-16 units); positions passed as arguments are counted from 1, as the
// callers count them. "Blank" means U+0020 only.
#include <QColor>
#include <QIODevice>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

class QTableWidget;
class QTextEdit;
class QWidget;

namespace myfunc {

// ---- digests --------------------------------------------------------------------------

// 32 lower-case hexadecimal digits of the MD5 digest of the text taken as 7-bit ASCII:
// one byte per UTF-16 unit, the unit itself when at most 0x7F, otherwise '?' (0x3F).
QString md5(const QString& text);

// ---- dyn string record ----------------------------------------------------------------
// A 32-bit little-endian signed count n of UTF-16 units, then the n units (UTF-16LE, no
// terminator). n = 0 is the empty text.

// Writes the record at the stream's position; false when the stream did not take it all.
bool WriteBufferDyn(QIODevice& stream, const QString& text);
// Reads one record. A count of 0 or less gives the empty text and reads no units. False
// (and the empty text) when the stream ends before the count or the units it announces.
bool ReadBufferDyn(QIODevice& stream, QString& text);

// ---- digits and numbers ---------------------------------------------------------------

bool JustDigits(const QString& text);        // non-empty, only "0"-"9"
bool JustDigitsCurr(const QString& text);    // non-empty, digits and at most one "," or "."
bool JustDigitsSpace(const QString& text);   // non-empty, digits and blanks
QString ClearDigitals(const QString& text);  // the digits only, in order
// The first number of the text with "," as its separator ("0" for the empty text, "" when
// the text holds no digit and no comma).
QString ClearDigitalsCurr(const QString& text);
// The text trimmed, "." turned into ",", "" taken as "0", read with the decimal comma.
// A text that is no number gives 0 and *ok = false.
double PointReplaceSql(const QString& text, bool* ok = nullptr);

// ---- words and text -------------------------------------------------------------------

int CntWords(const QString& text);
int CntWordsInStr(const QString& text, const QString& symbol);
int CntSlovo(const QString& word, const QString& text);
QString ChangeStr(const QString& text, const QString& newPart, const QString& marker);
QString TrueClearEmpty(const QString& text);
QString ChekEnglish(const QString& text);  // Cyrillic look-alike capitals -> Latin
QString ChekRussia(const QString& text);   // Latin look-alike capitals -> Cyrillic
QString FormatTnv(const QString& code);    // "1234 56 789 0"
QString DelTag(const QString& text);
QStringList Explode(const QString& delimiter, const QString& text);
QString UTF8ToStrSmart(const QString& text);
QString ConvertDateMss(const QString& date);     // "dd.mm.yyyy" -> "yyyy-mm-dd"
QString ConvertDateMssRev(const QString& date);  // "yyyy-mm-dd" -> "dd.mm.yyyy"
QString FindDateOfText(const QString& text);     // "15 марта 2020 г." -> "15.03.2020"
QString WordStem(const QString& word);
double EqualWords(const QString& s1, const QString& s2, int start);

// ---- system, files, folders -----------------------------------------------------------

// The workbook layer always reads and writes .xlsx, so "Excel is available" holds.
bool CheckExcelInstall();
// Column letters: 1 "A" ... 26 "Z", 27 "AA" ... 702 "ZZ", 703 "AAA" ...; "" for 0 or less.
QString ColsExcel(int column);
// The workstation's volume serial as 8 upper-case hexadecimal digits (the drive letter
// of the original is kept for the callers and ignored).
QString GetHDS(const QString& drive = QStringLiteral("c"));
// The login name followed by one U+0000, as the workstation identity digests it.
QString GetCurrentUserName();
// The first network adapter's address, "XX-XX-XX-XX-XX-XX", "" when there is none.
QString GetMACAdress();
// 0: no file matches (folders do not count; the name may hold "*" and "?"),
// 1: the first match is empty, 2: it holds data.
int GetFileState(const QString& path);
qint64 GetFileSize(const QString& path);  // -1 when it cannot be opened for reading
// Bare names matching folder + mask ("." and ".." never): sub-folders only when
// foldersOnly, plain files otherwise; in the order the file system lists them.
QStringList GetFilesDir(const QString& folder, const QString& mask, bool foldersOnly);
// Last change as "dd.MM.yyyy H:mm:ss" (the date alone at midnight). A file that cannot be
// read gives "" and *ok = false.
QString GetFileDate(const QString& path, bool* ok = nullptr);
// The folder's path without a closing separator, created when missing; the application
// data folder when the system gives none; "" when that fails too.
QString GetSpecialPath(QStandardPaths::StandardLocation which);
QString GetVersExe();  // "major.minor.release.build"
// Copies what the source names into the target folder (created when missing): a folder
// followed by "/*.*" or "/*" copies its contents; a plain folder is copied as a whole
// into an existing target, or becomes the target when that does not exist yet.
bool CopyDir(const QString& source, const QString& target);
QString ExtFile(const QString& fileName);  // the text after the file name's last "."

// ---- widgets --------------------------------------------------------------------------

// Empties every cell, header items included; the grid keeps its size.
void ClearTableGrid(QTableWidget* grid);
// Colours |to - from| characters starting at position `from` (counted from 1), keeps the
// caret where it was and scrolls it into view.
void ColorTextRich(QTextEdit* edit, const QColor& colour, int from, int to);

// ---- the program's text scramblers ----------------------------------------------------
// Additive substitutions over the alphabets of the scrambler configuration. The key is
// repeated when shorter than the text. Characters outside the alphabet pass unchanged
// (and a key character outside it shifts by nothing), so round trips stay exact. An
// empty key gives the empty text.

QString invshift(const QString& text, const QString& key);  // over slv3
QString outshift(const QString& text, const QString& key);
QString involt(const QString& text, const QString& key);  // over slv2
QString outvolt(const QString& text, const QString& key);
QString deshifvolt(const QString& text, const QString& key);  // inverse over slv
int IndexOfChrShift(const QString& ch);                       // entry in slv3 (1..159) or -1
int IndexOfChrVolt(const QString& ch);                        // entry in slv2 (1..157) or -1
int IndexOfChr(const QString& ch);                            // entry in slv (1..158) or -1
// Each UTF-16 unit XOR-ed with the repeated key's. An empty key is refused: "" and
// *ok = false.
QString XOREncrypt(const QString& text, const QString& key, bool* ok = nullptr);

}  // namespace myfunc

// The balloon tool tip: one at a time, beside a control, until it is hidden.
namespace Tooltips {
void ToolTipShow(QWidget* window, int xOffset, const QString& text, const QString& title);
void ToolTipHide(QWidget* window = nullptr);
}  // namespace Tooltips
