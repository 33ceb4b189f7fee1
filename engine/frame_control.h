// A frame's graphic control block (timing, transparency, disposal), made when the
// frame has none yet, for the edits that set one of those.
#pragma once

class TGifFrame;
class TGifGraphicControlExtension;

TGifGraphicControlExtension& EnsureControlExtension(TGifFrame& frame);
