#include "app/FormInst.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TFormInst::TFormInst(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormInst"));
  setWindowTitle(QStringLiteral("Инструменты"));
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl1, 1);
  EditTime = new QLineEdit(this);
  EditTime->setObjectName(QStringLiteral("EditTime"));
  LoadMailBut = new QPushButton(QStringLiteral("Загрузить почту"), this);
  LoadMailBut->setObjectName(QStringLiteral("LoadMailBut"));
  connect(LoadMailBut, &QPushButton::clicked, this, [this] { LoadMailButClick(); });
  SpeedButton4 = new QToolButton(this);
  SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
  SpeedButton4->setText(QStringLiteral("Выбрать"));
  SpeedButton6 = new QToolButton(this);
  SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
  SpeedButton6->setText(QStringLiteral("Выбрать"));
  SpeedButton6->setVisible(false);
  SpeedButton6->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{EditTime, LoadMailBut, SpeedButton4, SpeedButton6})
    layout->addWidget(w);
  PanInfo = new QLabel(this);
  PanInfo->setObjectName(QStringLiteral("PanInfo"));
  layout->addWidget(PanInfo);
  registerTarget(tv::Target::Tools, this);
}

TFormInst::~TFormInst() = default;

void TFormInst::dispatch(const tv::WindowMessage& m) {
  switch (m.number) {
    case tv::kMsgShowMainInfo2: ShowMainInfo2(m.text); break;
    default: break;
  }
}

void TFormInst::ShowMainInfo2(const QString& text) { PanInfo->setText(text); }
