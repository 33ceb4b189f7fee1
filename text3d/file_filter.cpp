/*
 * Turns "Description|patterns" pairs, with patterns separated by ';', into Qt filter entries
 * joined by ";;", then runs Qt's own open dialog for one existing file with that filter.
 */
#include "file_filter.h"

#include <QFileDialog>
#include <QStringList>

QString QtFileFilter(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
  // Goes in steps of two; a trailing description with no patterns is dropped, and
  // "Pictures|*.png;*.gif" becomes "Pictures (*.png *.gif)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

QString AskExistingFile(QWidget* parent, const QString& pairs) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(QtFileFilter(pairs));
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Cancel, or an accept with nothing selected, returns an empty string.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) return dialog.selectedFiles().first();
  return {};
}
