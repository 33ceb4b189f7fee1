// A file type's association as the desktop knows it (type name, description, icon,
// the program that opens it), and the per-extension cache of icons and type names the
// file list draws from.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

struct TFileEntry;

class TFileTypeInfo {
public:
  // The lookup key: an extension with or without its dot (".gif", "GIF").
  QString Extension() const { return extension_; }
  // Changes the key (only when it differs); the looked-up values are cleared.
  void SetExtension(const QString& extension);

  QIcon Icon;
  QString FileTypeName;   // the MIME type's name ("image/gif")
  QString Description;    // its comment ("GIF image")
  QString OpenProgram;    // the default application's program
  QString OpenParameters; // and the rest of its command line

  // Fills the values from the MIME database and the desktop's default application;
  // false when the extension names no known type (values then stay empty).
  bool LookupAssociation();

private:
  QString extension_;
};

// The program and parameters of an open command. A quoted program ends at its closing
// quote; otherwise at the first space. A parameter text that is one quoted argument
// loses its quotes.
void SplitOpenCommand(const QString& command, QString& program, QString& parameters);

// Icons and type names per upper-cased extension, made on first use (on the
// user-interface thread).
struct TExtInfo {
  QIcon Icon;
  QString TypeName;
};

class TFileTypeCache {
public:
  const TExtInfo& Lookup(const TFileEntry& entry);
  QString TypeName(const TFileEntry& entry) { return Lookup(entry).TypeName; }

private:
  QHash<QString, TExtInfo> byExtension_;
  TExtInfo folder_, parent_, brokenLink_;
  bool folderKnown_ = false;
};
