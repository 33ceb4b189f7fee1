#!/usr/bin/python3
"""Bytes for the quality, shimmer and fit-to-size against peers, all in one run.

    size_bench.py --cli CLI [--work DIR] [--clips a,b] [--quick]

Makes four 480 x 270, 15 fps, 60-frame clips with FFmpeg (a smooth gradient with grain,
a synthetic screencast, a slowly moving two-colour gradient, a fractal zoom), then
writes GIFs of each with:
  - reelcraft-cli optimize --all --lossy N (from a GIF of the clip made without dither),
  - FFmpeg palettegen/paletteuse, and the same through gifsicle -O3,
  - gifsicle -O3 --lossy=N on the same GIF as ours,
  - gifski (the npm package's Linux binary, installed into DIR/tools here, never into
    the product) from the PNG frames.
Each file is measured: bytes, SSIM (FFmpeg's ssim filter against the source frames,
after expanding frames by their delays at 15 fps and scaling back to 480 x 270), shimmer
(source pixels unchanged from one frame to the next that change in the output) and
time. Then fit to size at 50, 25 and 10 % of our lossless size, against the best file
of a brute-force gifsicle search over colours x lossy x scale that is not over the
target. Prints the tables (Markdown).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

W, H, FPS, FRAMES = 480, 270, 15, 60
FFMPEG = "ffmpeg"
GIFSICLE = "gifsicle"

CLIPS = {
    # Film-like grain changes every pixel a little on every frame: no still areas.
    "grain": f"gradients=s={W}x{H}:c0=0x203050:c1=0xd09060:x0=0:y0=0:x1={W}:y1={H}:speed=0.004:r={FPS},"
             f"noise=alls=10:allf=t+u",
    # Flat panels, a moving cursor and text being typed.
    "screencast": f"color=c=0xf0f0f0:s={W}x{H}:r={FPS},"
                  f"drawbox=x=0:y=0:w={W}:h=28:c=0x3060a0:t=fill,"
                  f"drawbox=x=0:y=28:w=110:h={H - 28}:c=0xe0e4ea:t=fill,"
                  f"drawbox=x=130:y=50:w=320:h=180:c=white:t=fill,"
                  f"drawtext=text='The quick brown fox jumps over the lazy dog':fontsize=14:fontcolor=black:"
                  f"x=140:y=60[t];color=c=white:s=300x16:r={FPS}[cover];color=c=black:s=8x12:r={FPS}[cursor];"
                  f"[t][cover]overlay=x='140+4*n':y=58[typed];"
                  f"[typed][cursor]overlay=x='200+3*n':y='120+sin(n/6)*30'",
    "twocolour": f"gradients=s={W}x{H}:c0=0x1060c0:c1=0xf0c020:n=2:speed=0.002:r={FPS}",
    "fractal": f"mandelbrot=s={W}x{H}:rate={FPS}:end_scale=0.05",
}
# The three clips with still areas, where shimmer must stay low.
STILL = ("screencast", "twocolour", "fractal")

OUR_LEVELS = [0, 20, 40, 80, 120, 200]
GIFSICLE_LEVELS = [20, 40, 80, 120, 200]
GIFSKI_QUALITIES = [50, 70, 90]


def run(*command, cwd=None, check=True):
    start = time.monotonic()
    proc = subprocess.run(command, cwd=cwd, capture_output=True, timeout=1800)
    elapsed = time.monotonic() - start
    if check and proc.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, command))}: {proc.stderr.decode(errors='replace')[-600:]}")
    return proc, elapsed


def make_clip(folder, name):
    frames = os.path.join(folder, "frames")
    if os.path.isdir(frames) and len(os.listdir(frames)) == FRAMES:
        return
    os.makedirs(frames, exist_ok=True)
    run(FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", CLIPS[name], "-frames:v", str(FRAMES),
        "-pix_fmt", "rgb24", os.path.join(frames, "%03d.png"))
    # Our input and gifsicle's: the clip as a GIF with one palette and no dither.
    run(FFMPEG, "-v", "error", "-y", "-framerate", str(FPS), "-i", os.path.join(frames, "%03d.png"),
        "-vf", "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none",
        os.path.join(folder, "in.gif"))


def decoded(folder, gif):
    """The GIF at 15 fps, 480 x 270, as rgb0 frames (FFmpeg expands delays)."""
    proc, _ = run(FFMPEG, "-v", "error", "-i", gif, "-vf", f"fps={FPS},scale={W}:{H}:flags=bilinear,format=rgb0",
                  "-frames:v", str(FRAMES), "-f", "rawvideo", "-", cwd=folder)
    return proc.stdout


def source_frames(folder):
    proc, _ = run(FFMPEG, "-v", "error", "-framerate", str(FPS), "-i", os.path.join(folder, "frames", "%03d.png"),
                  "-vf", "format=rgb0", "-f", "rawvideo", "-", cwd=folder)
    return proc.stdout


def ssim(folder, gif):
    proc, _ = run(FFMPEG, "-v", "info", "-i", gif, "-framerate", str(FPS), "-i", os.path.join("frames", "%03d.png"),
                  "-lavfi", f"[0:v]fps={FPS},scale={W}:{H}:flags=bilinear,format=rgb24,trim=end_frame={FRAMES}[a];"
                  f"[1:v]format=rgb24[b];[a][b]ssim", "-f", "null", "-", cwd=folder)
    found = re.findall(r"All:([0-9.]+)", proc.stderr.decode(errors="replace"))
    return float(found[-1]) if found else float("nan")


NONZERO = bytes([0] + [1] * 255)


def changed_pixels(a, b):
    """An int with bit 32*i set where pixel i differs (rgb0 frames)."""
    x = int.from_bytes(a, "little") ^ int.from_bytes(b, "little")
    y = int.from_bytes(x.to_bytes(len(a), "little").translate(NONZERO), "little")
    return y | (y >> 8) | (y >> 16)


def shimmer(source, output):
    """Of the source pixels unchanged from one frame to the next, the share that change
    in the output."""
    size = W * H * 4
    n = min(len(source), len(output)) // size
    mask = int.from_bytes(b"\x01\x00\x00\x00" * (W * H), "little")
    still = moved = 0
    for t in range(1, n):
        src = changed_pixels(source[(t - 1) * size:t * size], source[t * size:(t + 1) * size]) & mask
        out = changed_pixels(output[(t - 1) * size:t * size], output[t * size:(t + 1) * size]) & mask
        unchanged = mask & ~src
        still += unchanged.bit_count()
        moved += (unchanged & out).bit_count()
    return moved / still if still else 0.0


def measure(folder, gif, seconds, source, tool, setting):
    path = os.path.join(folder, gif)
    return {"tool": tool, "setting": setting, "bytes": os.path.getsize(path), "ssim": ssim(folder, gif),
            "shimmer": shimmer(source, decoded(folder, gif)), "seconds": seconds, "file": gif}


def install_gifski(work):
    tools = os.path.join(work, "tools")
    binary = os.path.join(tools, "node_modules", "gifski", "bin", "debian", "gifski")
    if not os.path.exists(binary) and shutil.which("npm"):
        run("npm", "install", "--prefix", tools, "gifski", check=False)
    return binary if os.path.exists(binary) else None


def encode_all(folder, cli, gifski, quick):
    source = source_frames(folder)
    rows = []
    for level in OUR_LEVELS[::2] if quick else OUR_LEVELS:
        _, t = run(cli, "optimize", "in.gif", f"ours-{level}.gif", "--all", "--lossy", str(level), cwd=folder)
        rows.append(measure(folder, f"ours-{level}.gif", t, source, "reelcraft", f"--lossy {level}"))
    for dither in ("sierra2_4a", "none"):
        _, t = run(FFMPEG, "-v", "error", "-y", "-framerate", str(FPS), "-i", os.path.join("frames", "%03d.png"),
                   "-vf", f"split[a][b];[a]palettegen[p];[b][p]paletteuse=dither={dither}", f"ff-{dither}.gif",
                   cwd=folder)
        rows.append(measure(folder, f"ff-{dither}.gif", t, source, "ffmpeg", f"paletteuse {dither}"))
        _, t2 = run(GIFSICLE, "-O3", f"ff-{dither}.gif", "-o", f"ff-{dither}-O3.gif", cwd=folder)
        rows.append(measure(folder, f"ff-{dither}-O3.gif", t + t2, source, "ffmpeg+gifsicle", f"{dither} -O3"))
    for level in GIFSICLE_LEVELS[::2] if quick else GIFSICLE_LEVELS:
        _, t = run(GIFSICLE, "-O3", f"--lossy={level}", "in.gif", "-o", f"gs-{level}.gif", cwd=folder)
        rows.append(measure(folder, f"gs-{level}.gif", t, source, "gifsicle", f"-O3 --lossy={level}"))
    if gifski:
        for q in GIFSKI_QUALITIES:
            _, t = run(gifski, "--fps", str(FPS), "--quality", str(q), "-o", f"gifski-{q}.gif",
                       *sorted(os.path.join("frames", f) for f in os.listdir(os.path.join(folder, "frames"))),
                       cwd=folder)
            rows.append(measure(folder, f"gifski-{q}.gif", t, source, "gifski", f"--quality {q}"))
    return rows


def equal_quality(rows):
    """For each of our files: the smallest peer file whose SSIM is at least ours - 0.005,
    and how many fewer bytes ours takes."""
    ours = [r for r in rows if r["tool"] == "reelcraft"]
    peers = [r for r in rows if r["tool"] != "reelcraft"]
    lines = []
    for r in ours:
        match = [p for p in peers if p["ssim"] >= r["ssim"] - 0.005]
        if not match:
            lines.append((r, None, None))
            continue
        best = min(match, key=lambda p: p["bytes"])
        lines.append((r, best, 1 - r["bytes"] / best["bytes"]))
    return lines


def fit_to_size(folder, cli, quick):
    lossless = os.path.getsize(os.path.join(folder, "ours-0.gif"))
    _, encode_time = run(cli, "optimize", "in.gif", "one-encode.gif", "--all", "--lossy", "40", cwd=folder)
    combos = [(c, l, s) for c in (256, 64, 16) for l in (0, 40, 100, 200) for s in (1.0, 0.7, 0.5)]
    if quick:
        combos = [(c, l, s) for c in (256, 16) for l in (0, 200) for s in (1.0, 0.7, 0.5)]
    sizes = {}
    for c, l, s in combos:
        name = f"bf-{c}-{l}-{s}.gif"
        run(GIFSICLE, "-O3", f"--colors={c}", f"--lossy={l}", f"--scale={s}", "in.gif", "-o", name, cwd=folder)
        sizes[name] = os.path.getsize(os.path.join(folder, name))
    ssims = {}
    results = []
    for percent in (50, 25, 10):
        target = lossless * percent // 100
        out = f"fit-{percent}.gif"
        proc, t = run(cli, "optimize", "in.gif", out, "--target-size", str(target), cwd=folder, check=False)
        ours = None
        if proc.returncode == 0:
            ours = {"bytes": os.path.getsize(os.path.join(folder, out)), "ssim": ssim(folder, out), "seconds": t,
                    "what": proc.stdout.decode().strip().splitlines()[-1]}
        fitting = [n for n, b in sizes.items() if b <= target]
        for n in fitting:
            if n not in ssims:
                ssims[n] = ssim(folder, n)
        best = max(fitting, key=lambda n: ssims[n]) if fitting else None
        results.append({"percent": percent, "target": target, "ours": ours, "encode": encode_time,
                        "peer": best and {"file": best, "bytes": sizes[best], "ssim": ssims[best]}})
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", default="/tmp/reelcraft-size-bench")
    parser.add_argument("--clips", default=",".join(CLIPS))
    parser.add_argument("--quick", action="store_true", help="fewer settings per tool")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    os.makedirs(args.work, exist_ok=True)
    gifski = install_gifski(args.work)
    if not gifski:
        print("gifski could not be installed: its rows are left out")
    for name in args.clips.split(","):
        folder = os.path.join(args.work, name)
        os.makedirs(folder, exist_ok=True)
        make_clip(folder, name)
        rows = encode_all(folder, cli, gifski, args.quick)
        print(f"\n### {name}{' (still areas)' if name in STILL else ''}\n")
        print("| tool | setting | bytes | SSIM | shimmer | seconds |\n|---|---|---:|---:|---:|---:|")
        for r in rows:
            print(f"| {r['tool']} | {r['setting']} | {r['bytes']} | {r['ssim']:.4f} | {100 * r['shimmer']:.2f} % "
                  f"| {r['seconds']:.2f} |")
        print("\n| ours | SSIM | smallest peer with SSIM >= ours - 0.005 | its bytes | ours fewer |\n|---|---:|---|---:|---:|")
        for r, best, gain in equal_quality(rows):
            if best:
                print(f"| {r['setting']} ({r['bytes']}) | {r['ssim']:.4f} | {best['tool']} {best['setting']} "
                      f"(SSIM {best['ssim']:.4f}) | {best['bytes']} | {100 * gain:.1f} % |")
            else:
                print(f"| {r['setting']} ({r['bytes']}) | {r['ssim']:.4f} | none reaches it | | |")
        print("\n| target | ours bytes | ours SSIM | ours s (one encode s) | best gifsicle search file | its bytes | its SSIM |"
              "\n|---|---:|---:|---:|---|---:|---:|")
        for f in fit_to_size(folder, cli, args.quick):
            o, p = f["ours"], f["peer"]
            ours = f"{o['bytes']} | {o['ssim']:.4f} | {o['seconds']:.1f} ({f['encode']:.1f})" if o else "none fits | | "
            peer = f"{p['file']} | {p['bytes']} | {p['ssim']:.4f}" if p else "none fits | | "
            print(f"| {f['percent']} % = {f['target']} | {ours} | {peer} |")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
