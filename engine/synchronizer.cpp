/*
 * Returns one shared TDirectSynchronizer, made on the first call.
 */
#include "synchronizer.h"

TSynchronizer& DirectSynchronizer() {
  static TDirectSynchronizer synchronizer;
  return synchronizer;
}
