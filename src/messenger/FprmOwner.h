#pragma once
// The about window: a picture and, along the bottom, the link to the maker's site.
#include <QDialog>

class QLabel;

class TFprmOwner : public QDialog {
  Q_OBJECT
 public:
  explicit TFprmOwner(QWidget* parent = nullptr);
  ~TFprmOwner() override;
  void FormCreate();      // the panel's caption from the site setting
  void PanelInfoClick();  // opens the site (when one is set) and closes
  void Image1Click();     // closes

  QLabel* Image1 = nullptr;
  QLabel* PanelInfo = nullptr;
};
