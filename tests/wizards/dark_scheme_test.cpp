// The wizards on a dark colour scheme and in today's fonts: every text stays readable
// and whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "dark_scheme.h"
#include "image_library_form.h"
#include "new_gif_form.h"

TEST(DarkScheme, NewGifWizardPagesKeepTheirTextReadable) {
  TDarkScheme dark;
  TNewGIFForm form;
  // Labels and buttons are measured against the window colour of the wizard's pages.
  const QColor page = form.Pages->palette().color(QPalette::Window);
  int checked = 0;
  for (QWidget* w : form.Pages->findChildren<QWidget*>()) {
    const QString what = w->objectName() + " " + w->metaObject()->className();
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
      const QColor text = w->palette().color(QPalette::Active, w->foregroundRole());
      // 4.5 to 1 is the WCAG contrast minimum for normal text.
      EXPECT_GE(ContrastRatio(text, page), 4.5) << what.toStdString() << ": " << text.name().toStdString()
                                                << " on " << page.name().toStdString();
      ++checked;
    } else if (qobject_cast<QAbstractSpinBox*>(w)) {
      // Spin boxes are measured by their own Text colour on their own Base colour instead of the
      // page.
      const QPalette p = w->palette();
      EXPECT_GE(ContrastRatio(p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Active, QPalette::Base)), 4.5)
          << what.toStdString();
    }
  }
  // Only labels and buttons are counted, and more than ten must be found, so a page set with no
  // such widgets cannot pass.
  EXPECT_GT(checked, 10);
}

TEST(TodaysFonts, ImageLibraryCategoryNamesAreNotCutShort) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Five category folders under Library give the list its five names.
  for (const char* category : {"Animations", "Arrows", "Backgrounds", "Bullets", "Buttons"})
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/Library/" + category));
  TImageLibraryForm form;
  // A desktop's larger text, as a high-density screen or a reader's choice gives.
  QFont large = form.font();
  large.setPixelSize(16);
  form.setFont(large);
  // ProgramFolder is set before show, and the count is checked right after showing.
  form.ProgramFolder = folder.path();
  form.show();
  ASSERT_EQ(form.CategoryListView->count(), 5);
  const QFontMetrics metrics(form.CategoryListView->font());
  for (int i = 0; i < form.CategoryListView->count(); ++i) {
    // Names are cut to the width of the list's cells.
    QListWidgetItem* item = form.CategoryListView->item(i);
    // Each cell must hold the name's width plus 8 pixels and must stay within the visible
    // viewport.
    const int cell = form.CategoryListView->gridSize().width();
    EXPECT_GE(cell, metrics.horizontalAdvance(item->text()) + 8) << item->text().toStdString();
    EXPECT_LE(cell, form.CategoryListView->viewport()->width()) << item->text().toStdString();
  }
}
