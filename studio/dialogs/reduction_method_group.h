// The colour-reduction choice as a group of radio buttons: the fixed palettes, the
// optimized palette framed by the system colours, and the optimized palette by its
// colour count (8 to 128 colours). Shared by every dialog that chooses a reduction.
#pragma once

#include <QGroupBox>

class QButtonGroup;

class TReductionMethodGroup : public QGroupBox {
  Q_OBJECT
public:
  explicit TReductionMethodGroup(QWidget* parent = nullptr);

  // Checks the method's own button; for the optimized palette (and any number
  // without a button) the colour-count button of `bits`, none when there is none.
  void SetChoice(int reduction, int bits);
  // The checked method: a colour-count button, or none checked, is the optimized
  // palette.
  int Reduction() const;
  // The bit count: as set, or as the colour-count button last clicked chose.
  int Bits() const { return bits_; }

signals:
  void BitsChosen(int bits);

private:
  QButtonGroup* buttons_ = nullptr;
  int bits_ = 7;
};
