// Recording on Wayland: the desktop's ScreenCast portal (xdg-desktop-portal over
// D-Bus) asks the user what to share in its own dialog and hands over a PipeWire
// stream of it, which is read here as a frame source.
#pragma once

#include <QString>
#include <memory>

#include "frame_source.h"

// Blocks (running the event loop) while the desktop's dialog is shown. Throws
// ERecordError: no portal, the user cancelled, the desktop refused, no stream.
// A portal other than the desktop's can be named for tests.
std::unique_ptr<TFrameSource> OpenPortalSource(bool showsCursor, const QString& portalService = {});
