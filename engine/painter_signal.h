// Signalled whenever a painter leaves its document's list or shows its first frame,
// so that threads waiting for painters look again without polling hard.
#pragma once

void SignalPainters();
// A short wait for the next signal. Calls for the user-interface thread arrive
// through the synchronizer, which cannot wake us, hence the bound.
void AwaitPainters();
