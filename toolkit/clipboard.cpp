#include "clipboard.h"

bool ClipboardHasFormat(TClipboardFormat) { return false; }
void LoadFromClipboard(TGifDocument&, TClipboardFormat) {}
void LoadFromMimeData(TGifDocument&, const QMimeData&, TClipboardFormat) {}
void SaveToClipboard(TGifDocument&) {}
void CopyBitmapToClipboard(const TBitmap&) {}
