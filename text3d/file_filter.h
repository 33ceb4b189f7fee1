// A file dialog filter written as "Description|*.a;*.b|..." in Qt's form.
#pragma once

#include <QString>

QString QtFileFilter(const QString& pairs);
