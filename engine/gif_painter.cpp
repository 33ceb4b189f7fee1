// Playing a document: painters and the document's painter list.
#include "gif_document.h"

// No painter can be made yet, so there is none to stop.
void TGifDocument::StopAllPainters() {}
void TGifDocument::StopDrawPainter() {}
