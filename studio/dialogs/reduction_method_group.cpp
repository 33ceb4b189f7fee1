/*
 * Makes one radio button per table row and maps between a checked button and a reduction method
 * plus bit count. Each button's group id is its table index. The five colour-count rows share the
 * method ReductionOptimized and differ only by bits, which a click stores in bits_ and emits.
 */
#include "reduction_method_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "gif_types.h"

namespace {
// The buttons: the number each stands for, or for the colour-count buttons (the
// optimized palette) the bit count they choose.
struct TReductionButton {
  const char* name;
  const char* caption;
  int reduction;
  int bits;
};
// Optimized-palette rows are told apart from the fixed methods by this value.
constexpr int CountButton = ReductionOptimized;
constexpr std::array<TReductionButton, 13> ReductionButtons{{
    {"NoneColor", "None", ReductionNone, 0},
    {"Windows20", "Windows system (20 colors)", ReductionWindowsSystem, 0},
    {"Windows256", "Windows halftone (256 colors)", ReductionWindowsHalftone, 0},
    {"WindowsGray", "Windows gray scale (4 colors)", ReductionWindowsGray, 0},
    {"MonochromeColor", "Monochrome (2 colors)", ReductionMonochrome, 0},
    {"GrayScaleColor", "Grayscale (256 colors)", ReductionGrayScale, 0},
    {"NetscapeColor", "Netscape (216 colors)", ReductionNetscape, 0},
    {"OptimizedWindows", "Optimized windows", ReductionOptimizedWindows, 0},
    {"RadioButton5", "8 colors", CountButton, 3},
    {"RadioButton6", "16 colors", CountButton, 4},
    {"RadioButton7", "32 colors", CountButton, 5},
    {"RadioButton15", "64 colors", CountButton, 6},
    {"RadioButton8", "128 colors", CountButton, 7},
}};

// Checks one button of an exclusive group, or none when button is null.
void CheckOnly(QButtonGroup* group, QAbstractButton* button) {
  // An exclusive group will not let its checked button be unchecked, so exclusivity is off while
  // all are set; this allows none to be checked.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(b == button);
  group->setExclusive(true);
}
}  // namespace

TReductionMethodGroup::TReductionMethodGroup(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("ReductionGroup"));
  auto* column = new QVBoxLayout(this);
  buttons_ = new QButtonGroup(this);
  for (size_t i = 0; i < ReductionButtons.size(); ++i) {
    const TReductionButton& entry = ReductionButtons[i];
    auto* button = new QRadioButton(QString::fromLatin1(entry.caption), this);
    button->setObjectName(QString::fromLatin1(entry.name));
    buttons_->addButton(button, int(i));
    column->addWidget(button);
    if (entry.reduction == CountButton)
      connect(button, &QRadioButton::clicked, this, [this, bits = entry.bits] {
        bits_ = bits;
        emit BitsChosen(bits);
      });
  }
  buttons_->button(0)->setChecked(true);
}

void TReductionMethodGroup::SetChoice(int reduction, int bits) {
  bits_ = bits;
  QAbstractButton* checked = nullptr;
  // The method's own button wins, and only then is a colour-count button sought by bits. With
  // ReductionOptimized and bits 5, the first pass finds nothing and the second checks "32 colors";
  // with bits 8, none is checked.
  for (size_t i = 0; i < ReductionButtons.size() && !checked; ++i)
    if (ReductionButtons[i].reduction != CountButton && ReductionButtons[i].reduction == reduction)
      checked = buttons_->button(int(i));
  for (size_t i = 0; i < ReductionButtons.size() && !checked; ++i)
    if (ReductionButtons[i].reduction == CountButton && ReductionButtons[i].bits == bits)
      checked = buttons_->button(int(i));
  CheckOnly(buttons_, checked);
}

int TReductionMethodGroup::Reduction() const {
  const int id = buttons_->checkedId();
  if (id < 0) return CountButton;
  return ReductionButtons[size_t(id)].reduction;
}
