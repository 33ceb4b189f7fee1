#!/usr/bin/env python3
"""reelcraft-cli convert and frame, checked with ImageMagick.

Each case makes its input with ImageMagick, runs the command and checks the result:
exact pixels where the conversion keeps colours, the palette limit where it reduces,
the error text where it must refuse.
  picture_commands.py --cli PATH [CASE]
"""
import os
import resource
import signal
import shutil
import subprocess

import case_runner

CONVERT = "/usr/bin/convert"
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pictures", "read")


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def magick(*args):
    run([CONVERT, *args], check=True)


def identify(path, fmt):
    return run(["/usr/bin/identify", "-format", fmt, path], check=True).stdout


def same_pixels(a, b):
    # Absolute error count over all channels; 0 means the same picture.
    out = run(["/usr/bin/compare", "-metric", "AE", a, b, "null:"])
    return out.stderr.strip().split()[0] == "0"


def case_palette_png_is_exact(cli, tmp):
    src = os.path.join(tmp, "in.png")
    magick("-size", "40x30", "plasma:fractal", "-colors", "16", "PNG8:" + src)
    gif, back = os.path.join(tmp, "out.gif"), os.path.join(tmp, "back.png")
    expect_ok(cli, "convert", src, gif)
    expect_ok(cli, "frame", gif, "0", back)
    assert same_pixels(src, back), "palette picture changed"
    assert same_pixels(src, gif), "GIF shows other colours"


def case_true_colour_reduced_to_netscape(cli, tmp):
    src = os.path.join(tmp, "in.jpg")
    magick("-size", "64x48", "gradient:red-blue", src)
    gif = os.path.join(tmp, "out.gif")
    expect_ok(cli, "convert", src, gif, "--reduction", "netscape", "--dither", "floydsteinberg")
    colors = int(identify(gif, "%k"))
    assert 1 < colors <= 216, f"{colors} colours"


def case_optimized_bits(cli, tmp):
    src = os.path.join(tmp, "in.png")
    magick("-size", "64x48", "plasma:fractal", src)
    gif = os.path.join(tmp, "out.gif")
    expect_ok(cli, "convert", src, gif, "--reduction", "7", "--bits", "4", "--dither", "stucki")
    assert int(identify(gif, "%k")) <= 16


def case_gif_first_frame(cli, tmp):
    src = os.path.join(tmp, "anim.gif")
    magick("-size", "20x10", "xc:red", "xc:blue", src)
    gif, png = os.path.join(tmp, "out.gif"), os.path.join(tmp, "red.png")
    expect_ok(cli, "convert", src, gif)
    magick("-size", "20x10", "xc:red", png)
    assert same_pixels(gif, png)


def case_frame_as_grayscale_jpeg(cli, tmp):
    src = os.path.join(tmp, "in.gif")
    magick("-size", "32x32", "plasma:fractal", "-colors", "64", src)
    jpg = os.path.join(tmp, "out.jpg")
    expect_ok(cli, "frame", src, "0", jpg, "--quality", "50", "--grayscale")
    assert identify(jpg, "%[colorspace]") == "Gray"


def case_best_quality_reduction(cli, tmp):
    src = os.path.join(tmp, "in.png")
    magick("-seed", "4", "-size", "96x64", "plasma:fractal", "-blur", "0x1", src)
    gif = os.path.join(tmp, "out.gif")

    def psnr(method):
        expect_ok(cli, "convert", src, gif, "--reduction", method, "--dither", "floydsteinberg")
        assert int(identify(gif, "%k")) <= 256
        return float(run(["/usr/bin/compare", "-metric", "PSNR", src, gif, "null:"]).stderr.split()[0])

    best, octree = psnr("bestquality"), psnr("optimized")
    assert best > octree + 1, f"best quality {best} dB, octree {octree} dB"
    expect_ok(cli, "convert", src, gif, "--reduction", "10", "--bits", "4")
    assert int(identify(gif, "%k")) <= 16


def case_frame_png_keeps_transparency(cli, tmp):
    src = os.path.join(tmp, "in.gif")
    magick("-size", "20x10", "xc:none", "-fill", "red", "-draw", "rectangle 5,2 14,7", src)
    png = os.path.join(tmp, "out.png")
    expect_ok(cli, "frame", src, "0", png)
    assert same_pixels(src, png), "frame changed"
    assert identify(png, "%[opaque]").lower() == "false", "transparency lost"


def case_refusals(cli, tmp):
    many = os.path.join(tmp, "many.png")
    magick("-size", "64x64", "gradient:red-blue", "-fx", "u+i/w/3", many)
    gif = os.path.join(tmp, "out.gif")
    expect_error(cli, "Color table overflow", "convert", many, gif, "--reduction", "none")
    assert not os.path.exists(gif), "a failed conversion leaves no file"
    expect_error(cli, "Invalid Bits Per Pixel value", "convert", many, gif, "--bits", "9")
    # The palette method needs a palette the command line cannot give.
    for method in ("9", "palette"):
        expect_error(cli, "needs a palette", "convert", many, gif, "--reduction", method)
    expect_error(cli, "unknown reduction", "convert", many, gif, "--reduction", "11")
    assert not os.path.exists(gif), "a refused conversion leaves no file"
    small = os.path.join(tmp, "small.gif")
    magick("-size", "4x4", "xc:red", small)
    expect_error(cli, "no frame 3", "frame", small, "3", os.path.join(tmp, "x.png"))
    expect_error(cli, "damaged", "convert", first_half(many, os.path.join(tmp, "damaged.png")), gif)


def case_formats_from_modules(cli, tmp):
    # The libraries behind BMP, TIFF, metafiles, PNG and JPEG come in a module on the
    # first such picture, and never for a GIF.
    linked = run(["ldd", cli], check=True).stdout
    for library in ("GraphicsMagick", "rsvg", "emf2svg", "cairo", "libpng", "libjpeg"):
        assert library not in linked, f"{library} is linked: {linked}"
    bmp, tif, gif = (os.path.join(tmp, n) for n in ("in.bmp", "in.tif", "out.gif"))
    magick("-size", "24x16", "plasma:fractal", "-colors", "16", "-type", "Palette", "BMP3:" + bmp)
    magick(bmp, tif)

    def loaded(*args):
        out = run([cli, *args], env=dict(os.environ, LD_DEBUG="files"))
        assert out.returncode == 0, out.stderr
        return {m for m in ("magick", "emf", "png", "jpeg") if f"reelcraft-pictures-{m}.so" in out.stderr}

    assert loaded("convert", bmp, gif) == {"magick"}
    assert same_pixels(bmp, gif), "BMP changed"
    assert loaded("info", gif) == set()
    png = os.path.join(tmp, "frame.png")
    assert loaded("frame", gif, "0", png) == {"png"}
    assert loaded("convert", png, gif) == {"png"}
    assert same_pixels(bmp, gif), "PNG changed"
    assert loaded("frame", gif, "0", os.path.join(tmp, "frame.jpg")) == {"jpeg"}
    expect_ok(cli, "convert", tif, gif)
    assert same_pixels(tif, gif), "TIFF changed"
    emf = os.path.join(DATA, "boxes.emf")
    assert loaded("convert", emf, gif) == {"emf"}
    # Errors raised inside a module reach the command as its own.
    expect_error(cli, "damaged", "convert", first_half(bmp, os.path.join(tmp, "damaged.bmp")), gif)

    # Without its modules the program still reads GIFs and says why a BMP fails.
    alone = os.path.join(tmp, "alone")
    os.mkdir(alone)
    shutil.copy(cli, alone)
    lonely = os.path.join(alone, os.path.basename(cli))
    expect_ok(lonely, "info", gif)
    expect_error(lonely, "Unsupported picture file type", "convert", bmp, os.path.join(tmp, "x.gif"))
    out = run([lonely, "convert", bmp, os.path.join(tmp, "x.gif")])
    assert "reelcraft-pictures-magick.so" in out.stderr, out.stderr


def case_write_failure_keeps_old_files(cli, tmp):
    # A file size limit stands for a full disk: with SIGXFSZ ignored the write past
    # it fails, and the file that was there stays byte for byte, with nothing beside it.
    src = os.path.join(tmp, "in.png")
    magick("-size", "160x120", "xc:", "+noise", "Random", src)
    gif = os.path.join(tmp, "in.gif")
    expect_ok(cli, "convert", src, gif)
    for ext in ("png", "jpg", "bmp"):
        out_dir = os.path.join(tmp, "frame-" + ext)
        os.mkdir(out_dir)
        target = os.path.join(out_dir, "frame." + ext)
        with open(target, "wb") as f:
            f.write(b"the old picture")
        out = run_limited(2048, [cli, "frame", gif, "0", target])
        assert out.returncode == 1 and out.stderr.startswith("error: "), f"{ext}: {out.returncode} {out.stderr}"
        with open(target, "rb") as f:
            assert f.read() == b"the old picture", f"{ext}: the old picture changed"
        assert os.listdir(out_dir) == ["frame." + ext], f"{ext}: left {os.listdir(out_dir)}"
    out_dir = os.path.join(tmp, "render")
    os.mkdir(out_dir)
    olds = {"frame-0000.png": b"old frame", "timing.json": b"{}"}
    for name, data in olds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    out = run_limited(2048, [cli, "render", gif, out_dir])
    assert out.returncode != 0, "render did not fail"
    for name, data in olds.items():
        with open(os.path.join(out_dir, name), "rb") as f:
            assert f.read() == data, f"render: {name} changed"
    assert sorted(os.listdir(out_dir)) == sorted(olds), f"render: left {os.listdir(out_dir)}"


def run_limited(size, cmd):
    """cmd run with files limited to size bytes, a write past it failing with EFBIG."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return run(cmd, preexec_fn=limit)


def first_half(source, path):
    """A copy of source cut off in the middle, as a damaged file; its path."""
    with open(source, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[: len(data) // 2])
    return path


def expect_ok(cli, *args):
    out = run([cli, *args])
    assert out.returncode == 0, f"{args[0]} failed: {out.stderr}"


def expect_error(cli, text, *args):
    out = run([cli, *args])
    assert out.returncode == 1, f"{args} should fail"
    assert out.stderr.startswith("error: ") and text in out.stderr, out.stderr


if __name__ == "__main__":
    case_runner.main(globals(), lambda args: os.path.exists(CONVERT))
