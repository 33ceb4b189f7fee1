// Start-menu shortcuts as freedesktop desktop entries: a ".desktop" file naming the
// program, its arguments and its working folder.
#pragma once

#include <QString>
#include <QStringList>

struct TShortcutLook {
  QString name;        // what the menu shows
  QString comment;
  QString icon;        // an icon name from the desktop's theme
  QString categories;  // the menu categories, each followed by ";"
};

// Writes the shortcut linkName + ".desktop" (linkName is a path without extension)
// to run target with arguments in the target's folder. When a file of that name is
// in the way, the first free name linkName + "(n).desktop" (n = 1, 2, ...) is taken.
// Returns the file written, or an empty string when it could not be saved.
QString MakeShortcut(const QString& target, const QString& linkName, const QStringList& arguments,
                     const TShortcutLook& look);

// The shortcut's text (for the file and for tests).
QByteArray DesktopEntryText(const QString& target, const QStringList& arguments,
                            const TShortcutLook& look);

// One argument of an Exec line, quoted as the desktop entry format asks.
QString DesktopExecArgument(const QString& argument);
