// A file dialog filter written as "Description|*.a;*.b|..." in Qt's form, and the open
// dialog that uses it.
#pragma once

#include <QString>

class QWidget;

QString QtFileFilter(const QString& pairs);

// An existing file chosen in Qt's own open dialog with that filter; empty on Cancel.
QString AskExistingFile(QWidget* parent, const QString& pairs);
