// A key that ends the recording wherever the keyboard focus is: grabbed on the X
// screen's root window for as long as this object lives. Where the key cannot be
// grabbed (another program holds it, no X display) Active() says so and the
// floating control's Stop button remains.
#pragma once

#include <QKeySequence>
#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

class TStopKey : public QObject {
  Q_OBJECT
public:
  TStopKey(const QKeySequence& key, QObject* parent = nullptr);
  ~TStopKey() override;
  bool Active() const { return grabbed_; }

signals:
  void Pressed();

private:
  void ReadEvents();

  xcb_connection_t* connection_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  uint32_t root_ = 0;
  uint8_t keycode_ = 0;
  uint16_t modifiers_ = 0;
  bool grabbed_ = false;
};
