// Opening clips in the window: the choices dialog, then reading with a progress
// dialog whose Cancel stops it, the frames on show as they come. The clip becomes
// the GIF beside it (asking before replacing one), which then opens like any GIF,
// as AVI videos do.
#pragma once

#include <QString>

#include "video_clip.h"

class QWidget;
class TStudioSession;

// Lets the session open clips through the dialog.
void InstallVideoClips(QWidget* window, TStudioSession& session);

// Reads the clip with these choices and writes the GIF; returns its name, or an empty
// name when the user cancelled. Errors pass on.
QString ConvertVideoClip(QWidget* parent, TStudioSession& session, const QString& path,
                         const TVideoImportOptions& options);
