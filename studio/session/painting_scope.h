// Marks a stretch of code that runs inside a widget's paint event: progress reports
// then only schedule their repaint instead of painting at once.
#pragma once

struct TPaintingScope {
  TPaintingScope() { ++Depth(); }
  ~TPaintingScope() { --Depth(); }
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
};
