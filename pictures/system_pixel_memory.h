// Large pixel memory mapped from the system (see pixel_memory.h): anonymous pages,
// advised to come as 2 MiB pages. Programs install it once at start-up.
#pragma once

void InstallSystemPixelMemory();
