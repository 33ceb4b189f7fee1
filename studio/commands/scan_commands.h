// "Scanning frame": the scan dialog, then the picture it hands over ("gif.dat")
// replaces the selected frame's.
#pragma once

#include <QString>

#include "command_family.h"

class TScanCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TScanCommands(const TCommandContext& context);

  void ScanFrameActionExecute();
  // The selected frame takes the picture of the hand-over file.
  void TakeScannedFrame(const QString& path);
};
