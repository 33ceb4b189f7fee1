#!/usr/bin/env python3
"""reelcraft-cli convert with clips and the formats people post.

Clips are made by FFmpeg at test time; results are read back by FFmpeg, ImageMagick
and webpmux.
  video_commands.py --cli PATH [CASE]
"""
import json
import os
import pty
import shutil
import subprocess

import case_runner


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def ffmpeg(*args):
    run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def info(cli, gif):
    out = run([cli, "info", gif], check=True)
    return json.loads(out.stdout)


def clip(tmp, name="clip.mp4", seconds=3, rate=30):
    path = os.path.join(tmp, name)
    ffmpeg("-f", "lavfi", "-i", f"testsrc=size=320x180:rate={rate}", "-t", str(seconds),
           "-c:v", "libx264", "-pix_fmt", "yuv420p", path)
    return path


def case_clip_part_rate_and_width(cli, tmp):
    src, gif = clip(tmp), os.path.join(tmp, "out.gif")
    out = run([cli, "convert", src, gif, "--start", "0.5", "--duration", "2", "--fps", "12", "--width", "160"])
    assert out.returncode == 0, out.stderr
    # Piped: no progress line.
    assert out.stderr == "", out.stderr
    doc = info(cli, gif)
    assert (doc["width"], doc["height"]) == (160, 90), doc
    assert doc["frame_count"] == 24, doc["frame_count"]
    assert sum(f["delay"] for f in doc["frames"]) == 200
    assert doc["loop_count"] == 0


def case_progress_line_on_a_terminal(cli, tmp):
    src, gif = clip(tmp, seconds=1), os.path.join(tmp, "out.gif")
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(cli, [cli, "convert", src, gif, "--fps", "10"])
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, seen
    assert b"\rframes 10/10" in seen, seen


def case_exports_read_back(cli, tmp):
    src, gif = clip(tmp, seconds=1, rate=10), os.path.join(tmp, "in.gif")
    run([cli, "convert", src, gif, "--width", "96"], check=True)
    for name in ("out.webp", "out.png", "out.mp4", "out.webm"):
        path = os.path.join(tmp, name)
        out = run([cli, "convert", gif, path])
        assert out.returncode == 0, out.stderr
        assert "10 frames, checked" in out.stdout, out.stdout
        if name.endswith((".mp4", ".webm")):
            assert "holds no loop count" in out.stderr, out.stderr
            frames = run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path], check=True).stdout
            assert frames.strip() == "10", frames
        elif name.endswith(".webp"):
            mux = run(["webpmux", "-info", path], check=True).stdout
            assert "Number of frames: 10" in mux and "Loop Count : 0" in mux, mux
        else:
            assert run(["ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                        "-of", "default=nw=1:nk=1", path], check=True).stdout.strip() == "10"
    # Lossy WebP says how close it came.
    out = run([cli, "convert", gif, os.path.join(tmp, "lossy.webp"), "--lossy", "1", "--quality", "60"])
    assert out.returncode == 0 and "dB" in out.stdout, out.stdout + out.stderr


def case_bad_input_names_the_file(cli, tmp):
    text = os.path.join(tmp, "notes.mp4")
    with open(text, "w") as f:
        f.write("not a video")
    sound = os.path.join(tmp, "sound.mkv")
    ffmpeg("-f", "lavfi", "-i", "sine=duration=0.3", sound)
    gif = os.path.join(tmp, "out.gif")
    with open(gif, "w") as f:
        f.write("older")
    for path, words in ((text, "is not a video"), (sound, "has no video stream")):
        out = run([cli, "convert", path, gif])
        assert out.returncode == 1, out
        name = os.path.basename(path)
        assert out.stderr.startswith("error: ") and f'"{name}"' in out.stderr and words in out.stderr, out.stderr
    with open(gif) as f:
        assert f.read() == "older"


if __name__ == "__main__":
    case_runner.main(globals(), lambda args: bool(shutil.which("ffmpeg") and shutil.which("webpmux")))
