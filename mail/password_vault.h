// The mail account's password in the desktop keyring, never in a file of ours. Where
// no keyring runs, reading finds nothing and writing is a no-op; the caller then asks
// for the password each time and keeps it in memory only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class TPasswordVault : public QObject {
  Q_OBJECT
public:
  using TReadDone = std::function<void(bool found, const QString& password)>;

  explicit TPasswordVault(QObject* parent = nullptr) : QObject(parent) {}

  // Looks the password of account up; done runs later on this thread.
  virtual void Read(const QString& account, TReadDone done);
  // Finds out whether a keyring answers; done runs later on this thread. Without one
  // a password cannot be kept and is asked for at each send.
  virtual void Probe(std::function<void(bool available)> done);
  // Stores the password of account (an empty one removes the entry).
  virtual void Write(const QString& account, const QString& password);

  // The program's one vault over the desktop keyring.
  static TPasswordVault& Desktop();

  // The keyring entry of a user on a server.
  static QString Account(const QString& user, const QString& server) {
    return user + QLatin1Char('@') + server;
  }
};
