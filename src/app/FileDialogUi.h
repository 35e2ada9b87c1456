#pragma once
// The program's file dialogs (shown through Ui): the widget-based dialog with Russian
// texts throughout (its labels, buttons, the kind and date of every entry), the same on
// every desktop.
#include <QFileDialog>
#include <QString>

namespace tv {

// Puts the program's Russian texts for Qt's file dialog (its buttons, menus, questions,
// the side bar) before Qt's own translation. Once; the program does it at its start,
// after loading Qt's translation, and every file dialog makes sure of it.
void installFileDialogTexts();
// Makes `dialog` one of the program's: widget-based, Russian, for `mode` and `accept`.
void prepareFileDialog(QFileDialog& dialog, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept);
// The folder a file dialog starts in: `asked` when it is a folder, else the one last used,
// else `documents` when it exists, else the home folder.
QString fileDialogStartFolder(const QString& asked, const QString& documents);

}  // namespace tv
