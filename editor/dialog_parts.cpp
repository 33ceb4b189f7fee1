/*
 * Makes the fixed-size, base-coloured scroll box that insert dialogs show pictures in.
 */
#include "dialog_parts.h"

#include <QScrollArea>

QScrollArea* NewPictureBox() {
  auto* box = new QScrollArea;
  box->setObjectName("ScrollBox1");
  box->setFixedSize(375, 241);
  box->setBackgroundRole(QPalette::Base);
  return box;
}
