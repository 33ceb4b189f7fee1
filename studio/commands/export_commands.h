// Export as: the animation as animated WebP, APNG, MP4 or WebM, with the format's
// few options, after saying what the format cannot hold; the written file is read
// back and checked before it replaces anything.
#pragma once

#include "animation_export.h"
#include "command_family.h"

class TExportCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TExportCommands(const TCommandContext& context);

  // Asks about losses (unless told not to), writes with a progress dialog whose
  // Cancel stops it; false when the user stopped. Errors pass on.
  bool ExportTo(const QString& path, const TExportOptions& options, bool askAboutLosses = true);

private:
  void ExportAsActionExecute();
};

// The options dialog's choices for a format; false when cancelled.
bool AskExportOptions(QWidget* parent, TExportFormat format, TExportOptions& options);
