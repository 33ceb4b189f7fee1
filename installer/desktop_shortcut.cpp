/*
 * Builds a desktop entry that starts a target program with arguments in the target's own folder,
 * and saves it under a name not yet taken. MakeShortcut first picks that name. It then gets the
 * text from DesktopEntryText, which quotes each Exec word with DesktopExecArgument and escapes
 * every value with EscapeValue. Last, it writes the text through TReplacingFile and only then sets
 * the file's permissions.
 */
#include "desktop_shortcut.h"

#include <QFile>
#include <QFileInfo>

#include "install_texts.h"
#include "replacing_file.h"

namespace {
// A string value: backslash and control characters escaped.
QString EscapeValue(const QString& value) {
  QString out;
  for (const QChar c : value) {
    // Only these four characters change; a backslash comes out as two backslashes and a line break
    // as a backslash followed by n, while everything else is copied unchanged.
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\t': out += QLatin1String("\\t"); break;
      case '\r': out += QLatin1String("\\r"); break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

QString DesktopExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument is quoted so it still stands as a word and becomes a pair of double quotes;
  // "my file" is quoted because of its space, while "plain" is left bare.
  bool quote = argument.isEmpty();
  for (const QChar c : argument) quote = quote || reserved.contains(c);
  QString out;
  if (quote) out += QLatin1Char('"');
  for (const QChar c : argument) {
    // Only quoted arguments can hold these four characters, since each is in reserved and forces
    // quoting, so a bare argument never needs a backslash.
    if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                  c == QLatin1Char('\\')))
      out += QLatin1Char('\\');
    // A literal percent sign is doubled, else it would start a field code.
    if (c == QLatin1Char('%')) out += QLatin1Char('%');
    out += c;
  }
  if (quote) out += QLatin1Char('"');
  return out;
}

QByteArray DesktopEntryText(const QString& target, const QStringList& arguments,
                            const TShortcutLook& look) {
  QStringList exec{DesktopExecArgument(target)};
  for (const QString& argument : arguments) exec << DesktopExecArgument(argument);
  QString folder = QFileInfo(target).absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
  text += QStringLiteral("Name=%1\n").arg(EscapeValue(look.name));
  if (!look.comment.isEmpty()) text += QStringLiteral("Comment=%1\n").arg(EscapeValue(look.comment));
  if (!look.icon.isEmpty()) text += QStringLiteral("Icon=%1\n").arg(EscapeValue(look.icon));
  // The Exec line is escaped twice, first as Exec words and then as a string value, so a backslash
  // inside a quoted argument ends up as four backslashes in the file.
  text += QStringLiteral("Exec=%1\n").arg(EscapeValue(exec.join(QLatin1Char(' '))));
  text += QStringLiteral("Path=%1\n").arg(EscapeValue(folder));
  text += QStringLiteral("Terminal=false\n");
  if (!look.categories.isEmpty()) text += QStringLiteral("Categories=%1\n").arg(EscapeValue(look.categories));
  return text.toUtf8();
}

QString MakeShortcut(const QString& target, const QString& linkName, const QStringList& arguments,
                     const TShortcutLook& look) {
  const QString extension = QString::fromLatin1(InstallText::ShortcutExtension);
  QString fileName = linkName + extension;
  // A dangling symbolic link does not count as existing, so it is tested separately; with
  // "Menu.desktop" taken, "Menu(1).desktop" and then "Menu(2).desktop" are tried.
  for (int n = 1; QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink(); ++n)
    fileName = QStringLiteral("%1(%2)%3").arg(linkName).arg(n).arg(extension);
  TReplacingFile file(QFile::encodeName(fileName).toStdString());
  const QByteArray text = DesktopEntryText(target, arguments, look);
  // On a failed write or commit the permissions are left untouched and the caller gets an empty
  // string.
  if (file.Write(text.constData(), size_t(text.size())) != 0 || file.Commit() != 0) return {};
  // Menus start only entries their owner may run.
  QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
  return fileName;
}
