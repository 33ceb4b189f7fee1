#include "ffmpeg_handles.h"

extern "C" {
#include <libavutil/log.h>
}

void QuietenVideoLibrary() { av_log_set_level(AV_LOG_QUIET); }
