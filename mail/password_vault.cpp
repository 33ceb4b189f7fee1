/*
 * Reads, probes, stores and removes keyring entries through QtKeychain jobs, all under one service
 * name and each keyed by account. Every job is made a child of the vault, with the insecure
 * fallback off and auto-delete on, so it frees itself once it has finished. Read and Probe report
 * back through the job's finished signal, which reaches the callback on the vault's thread after
 * the call has returned. Write starts its job and reports no outcome. Desktop hands out one vault
 * parented to the application object.
 */
#include "password_vault.h"

#include <QCoreApplication>
#include <qt6keychain/keychain.h>

namespace {
const QString Service = QStringLiteral("Reelcraft mail");
}

TPasswordVault& TPasswordVault::Desktop() {
  // Made on the first call and parented to qApp, so the application object deletes it; every later
  // call returns the same vault.
  static TPasswordVault* vault = new TPasswordVault(qApp);  // goes with the application
  return *vault;
}

void TPasswordVault::Read(const QString& account, TReadDone done) {
  auto* job = new QKeychain::ReadPasswordJob(Service, this);
  // A password in a plain file would be no better than one in the settings.
  job->setInsecureFallback(false);
  job->setAutoDelete(true);
  job->setKey(account);
  connect(job, &QKeychain::Job::finished, this, [done, job](QKeychain::Job*) {
    // Any error, a missing entry or a keyring that does not answer alike, reports not found with
    // an empty password.
    const bool found = job->error() == QKeychain::NoError;
    done(found, found ? job->textData() : QString());
  });
  job->start();
}

void TPasswordVault::Probe(std::function<void(bool available)> done) {
  auto* job = new QKeychain::ReadPasswordJob(Service, this);
  job->setInsecureFallback(false);
  job->setAutoDelete(true);
  job->setKey(QStringLiteral("keyring probe"));  // never written: found or not, a keyring answered
  connect(job, &QKeychain::Job::finished, this, [done, job](QKeychain::Job*) {
    // EntryNotFound counts as available because the probe key is never stored; only other errors
    // mean no keyring.
    done(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
  });
  job->start();
}

void TPasswordVault::Write(const QString& account, const QString& password) {
  QKeychain::Job* job = nullptr;
  // An empty password deletes the entry rather than storing an empty string.
  if (password.isEmpty()) {
    auto* remove = new QKeychain::DeletePasswordJob(Service, this);
    remove->setKey(account);
    job = remove;
  } else {
    auto* write = new QKeychain::WritePasswordJob(Service, this);
    write->setKey(account);
    write->setTextData(password);
    job = write;
  }
  job->setInsecureFallback(false);
  job->setAutoDelete(true);
  job->start();
}
