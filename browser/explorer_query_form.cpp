/*
 * Builds the modal question dialog: a question icon on the left, and on the right a group of four
 * radio buttons above OK and Cancel. Choice and SetChoice translate between the checked button and
 * TExplorerCommand.
 */
#include "explorer_query_form.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "browser_texts.h"

TExplorerQueryForm::TExplorerQueryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ExplorerQueryForm");
  setWindowTitle(BrowserText::QueryCaption);
  auto* layout = new QHBoxLayout(this);
  auto* picture = new QLabel;
  picture->setObjectName("Image1");
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  layout->addWidget(picture);

  auto* right = new QVBoxLayout;
  auto* frame = new QGroupBox;
  frame->setObjectName("GroupBox1");
  auto* radios = new QVBoxLayout(frame);
  // The buttons share the group box as parent, so Qt makes them exclusive and checking one
  // unchecks the others.
  auto make = [&](const char* name, const char* caption) {
    auto* button = new QRadioButton(QString::fromLatin1(caption));
    button->setObjectName(name);
    radios->addWidget(button);
    return button;
  };
  OpenButton = make("OpenButton", BrowserText::OpenCaption);
  InsertButton = make("InsertButton", BrowserText::InsertCaption);
  ImportButton = make("ImportButton", BrowserText::ImportCaption);
  AddButton = make("AddButton", BrowserText::AddCaption);
  // Open is checked from the start, so Choice always has a checked button to report.
  OpenButton->setChecked(true);
  right->addWidget(frame);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  right->addWidget(buttons);
  layout->addLayout(right);
  // Fixes the size to the laid-out hint, so the dialog cannot be resized.
  setFixedSize(sizeHint());
}

// Checks the buttons in a fixed order and falls back to Open when none of the other three is
// checked.
TExplorerCommand TExplorerQueryForm::Choice() const {
  if (InsertButton->isChecked()) return TExplorerCommand::Insert;
  if (ImportButton->isChecked()) return TExplorerCommand::Import;
  if (AddButton->isChecked()) return TExplorerCommand::Add;
  return TExplorerCommand::Open;
}

void TExplorerQueryForm::SetChoice(TExplorerCommand command) {
  switch (command) {
    case TExplorerCommand::Open: OpenButton->setChecked(true); break;
    case TExplorerCommand::Insert: InsertButton->setChecked(true); break;
    case TExplorerCommand::Import: ImportButton->setChecked(true); break;
    case TExplorerCommand::Add: AddButton->setChecked(true); break;
  }
}
