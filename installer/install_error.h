// The installer's one error class: a failure with a text for the user.
#pragma once

#include <QString>
#include <stdexcept>

class EInstallError : public std::runtime_error {
public:
  explicit EInstallError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  QString Text() const { return text_; }

private:
  QString text_;
};
