// What a picture writer may be told; each writer takes what concerns it.
#pragma once

// What the studio's JPEG options dialog sets.
struct TJpegOptions {
  int Quality = 90;  // 0..100, baseline quantisation tables
  bool Grayscale = false;
  // Block smoothing only governs decoding (of progressive files); the written file
  // does not depend on it. It is kept here so the dialog's choice travels with the rest.
  bool Smoothing = false;
};

struct TPictureWriteOptions {
  TJpegOptions Jpeg;
};
