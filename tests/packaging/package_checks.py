#!/usr/bin/env python3
"""The Debian package as Debian's tools and a desktop see it: lintian, the desktop
entry and AppStream validators, the files in their standard places, the programs run
from their links, the manual pages and the bash completion.
  package_checks.py --deb-dir DIR --source DIR --probe PATH [CASE]
"""
import argparse
import glob
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

ARGS = None


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(77)


def deb():
    found = glob.glob(os.path.join(ARGS.deb_dir, "reelcraft_*.deb"))
    assert len(found) == 1, f"expected one package in {ARGS.deb_dir}: {found}"
    return found[0]


def unpacked(tmp):
    root = os.path.join(tmp, "root")
    run(["dpkg-deb", "-x", deb(), root], check=True)
    return root


def cli_commands(cli):
    """The commands the program's --help lists."""
    text = run([cli, "--help"], check=True).stdout
    section = text.split("commands:\n", 1)[1].split("\n\n", 1)[0]
    commands = re.findall(r"^  (\w+) ", section, re.M)
    assert "optimize" in commands and "info" in commands, text
    return commands


def case_lintian_finds_no_errors(tmp):
    need("lintian")
    out = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", deb()])
    print(out.stdout + out.stderr)
    assert out.returncode == 0, "lintian found errors"
    assert not re.search(r"^E: ", out.stdout, re.M), out.stdout


def case_desktop_entry_and_metainfo_valid(tmp):
    need("desktop-file-validate", "appstreamcli")
    root = unpacked(tmp)
    desktop = os.path.join(root, "usr/share/applications/com.example.Reelcraft.desktop")
    out = run(["desktop-file-validate", desktop])
    assert out.returncode == 0 and not out.stdout.strip(), out.stdout + out.stderr
    metainfo = os.path.join(root, "usr/share/metainfo/com.example.Reelcraft.metainfo.xml")
    out = run(["appstreamcli", "validate", "--no-net", metainfo])
    assert out.returncode == 0, out.stdout + out.stderr
    entry = dict(line.split("=", 1) for line in open(desktop).read().splitlines() if "=" in line)
    # "Open with" is offered only for types the desktop's MIME database knows.
    known = set()
    with open("/usr/share/mime/types") as f:
        known.update(line.strip() for line in f)
    with open("/usr/share/mime/aliases") as f:
        known.update(line.split()[0] for line in f)
    types = [t for t in entry["MimeType"].split(";") if t]
    assert "image/gif" in types and "video/x-msvideo" in types, types
    assert [t for t in types if t not in known] == [], types
    assert os.path.islink(os.path.join(root, "usr/bin", entry["Exec"].split()[0]))
    # The icon in every size, each picture as large as its folder says, and scalable.
    icons = os.path.join(root, "usr/share/icons/hicolor")
    for size in (16, 22, 24, 32, 48, 64, 128, 256, 512):
        png = os.path.join(icons, f"{size}x{size}/apps/{entry['Icon']}.png")
        with open(png, "rb") as f:
            head = f.read(24)
        assert head[:8] == b"\x89PNG\r\n\x1a\n", png
        assert struct.unpack(">II", head[16:24]) == (size, size), f"{png}: {struct.unpack('>II', head[16:24])}"
    svg = open(os.path.join(icons, f"scalable/apps/{entry['Icon']}.svg")).read()
    assert svg.startswith("<?xml") and "<svg" in svg and svg.rstrip().endswith("</svg>")


def case_files_in_standard_places(tmp):
    root = unpacked(tmp)
    listed = run(["dpkg-deb", "-c", deb()], check=True).stdout
    paths = [line.split()[5] for line in listed.splitlines()]
    assert all(p.startswith("./usr/") or p == "./" for p in paths), [p for p in paths if not p.startswith("./usr/")]
    for program in ("reelcraft", "reelcraft-cli"):
        link = os.path.join(root, "usr/bin", program)
        assert os.readlink(link) == f"../libexec/reelcraft/{program}", os.readlink(link)
    lib = os.path.join(root, "usr/libexec/reelcraft")
    for name in ("reelcraft", "reelcraft-cli", "Install", "reelcraft-pictures-magick.so", "reelcraft-pictures-png.so",
                 "reelcraft-pictures-jpeg.so", "reelcraft-pictures-emf.so"):
        assert os.path.isfile(os.path.join(lib, name)), f"no {name} in /usr/libexec/reelcraft"
    share = os.path.join(root, "usr/share")
    for name in ("reelcraft/giflogo.dat", "reelcraft/Help/index.htm", "man/man1/reelcraft.1.gz",
                 "man/man1/reelcraft-cli.1.gz", "bash-completion/completions/reelcraft-cli",
                 "doc/reelcraft/copyright", "doc/reelcraft/changelog.gz"):
        assert os.path.isfile(os.path.join(share, name)), f"no /usr/share/{name}"
    assert os.listdir(os.path.join(share, "reelcraft/Library")), "an empty image library"
    for image in re.findall(r'<img[^>]*src="([^"]+)"', open(os.path.join(share, "reelcraft/Help/index.htm")).read()):
        assert os.path.isfile(os.path.join(share, "reelcraft/Help", image)), image
    # No maintainer scripts: with a postrm, dpkg keeps the package listed after apt-get
    # remove until it is purged.
    control = os.path.join(tmp, "control")
    run(["dpkg-deb", "-e", deb(), control], check=True)
    assert sorted(os.listdir(control)) == ["control", "md5sums"], os.listdir(control)
    # dpkg-shlibdeps found what the programs and modules load.
    depends = run(["dpkg-deb", "-f", deb(), "Depends"], check=True).stdout
    # FFmpeg is loaded when a video is first read, and named by hand.
    for library in ("libc6", "libqt6widgets6", "libavcodec", "libswscale", "libgraphicsmagick++", "libpng16",
                    "libjpeg62-turbo"):
        assert library in depends, f"{library} not in Depends: {depends}"


def case_programs_run_from_their_links(tmp):
    need("convert")
    root = unpacked(tmp)
    cli = os.path.join(root, "usr/bin/reelcraft-cli")
    bmp, gif = os.path.join(tmp, "in.bmp"), os.path.join(tmp, "out.gif")
    run(["convert", "-size", "24x16", "plasma:fractal", "-colors", "16", "BMP3:" + bmp], check=True)
    # BMP comes through a picture module, found beside the program the link leads to.
    out = run([cli, "convert", bmp, gif])
    assert out.returncode == 0, out.stderr
    out = run([cli, "info", gif])
    assert out.returncode == 0 and '"frame_count": 1' in out.stdout, out.stdout + out.stderr


def case_studio_finds_its_files(tmp):
    probe = ARGS.probe
    rows = [  # where the program is, where its files are, which folder it must use
        ("flat", "flat", "flat"),  # built, or unpacked by Install
        ("usr/libexec/reelcraft", "usr/share/reelcraft", "usr/share/reelcraft"),
        ("usr/lib/reelcraft", "usr/share/reelcraft", "usr/share/reelcraft"),
        ("usr/bin", "usr/share/reelcraft", "usr/share/reelcraft"),
        ("lonely", None, "lonely"),  # no files anywhere: beside itself, as before
    ]
    for program, files, expected in rows:
        base = os.path.join(tmp, program.replace("/", "_"))
        os.makedirs(os.path.join(base, program))
        target = os.path.join(base, program, "reelcraft")
        shutil.copy(probe, target)
        if files:
            os.makedirs(os.path.join(base, files, "Help"), exist_ok=True)
            open(os.path.join(base, files, "giflogo.dat"), "wb").close()
        out = run([target], check=True)
        assert out.stdout.strip() == os.path.join(base, expected), f"{program}: {out.stdout}"
    # Started through a link in bin, as a package installs it.
    base = os.path.join(tmp, "usr_libexec_reelcraft")
    os.makedirs(os.path.join(base, "usr/bin"))
    os.symlink("../libexec/reelcraft/reelcraft", os.path.join(base, "usr/bin/reelcraft"))
    out = run([os.path.join(base, "usr/bin/reelcraft")], check=True)
    assert out.stdout.strip() == os.path.join(base, "usr/share/reelcraft"), out.stdout


def case_manual_pages(tmp):
    need("man")
    root = unpacked(tmp)
    cli = os.path.join(root, "usr/bin/reelcraft-cli")
    commands = cli_commands(cli)
    pages = {}
    for name in ("reelcraft", "reelcraft-cli"):
        page = os.path.join(root, f"usr/share/man/man1/{name}.1.gz")
        out = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        assert out.returncode == 0 and not out.stderr.strip(), f"{name}: {out.stderr}"
        pages[name] = out.stdout
    # The command-line page lists every command the program has, and the batch options.
    section = pages["reelcraft-cli"].split("COMMANDS", 1)[1].split("MANY FILES", 1)[0]
    for command in commands:
        assert re.search(rf"^\s+{command} ", section, re.M), f"{command} is not in the manual page"
    assert "--jobs" in pages["reelcraft-cli"] and "--out-dir" in pages["reelcraft-cli"]


def complete(completion, cli, words):
    """The completions bash offers for words (the last one being typed)."""
    script = f"""
source /usr/share/bash-completion/bash_completion
source {shlex.quote(completion)}
PATH={shlex.quote(os.path.dirname(cli))}:$PATH
COMP_WORDS=({' '.join(shlex.quote(w) for w in words)})
COMP_CWORD={len(words) - 1}
COMP_LINE={shlex.quote(' '.join(words))}
COMP_POINT=${{#COMP_LINE}}
_reelcraft_cli
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    out = run(["bash", "-c", script], cwd=os.path.dirname(completion))
    assert out.returncode == 0, out.stderr
    return set(out.stdout.split())


def case_bash_completion(tmp):
    need("bash")
    if not os.path.exists("/usr/share/bash-completion/bash_completion"):
        print("skipped: bash-completion is not installed")
        sys.exit(77)
    root = unpacked(tmp)
    completion = os.path.join(root, "usr/share/bash-completion/completions/reelcraft-cli")
    cli = os.path.join(root, "usr/bin/reelcraft-cli")
    commands = set(cli_commands(cli))
    rows = [  # words typed, completions that must be offered, completions that must not
        (["reelcraft-cli", ""], commands, set()),
        (["reelcraft-cli", "op"], {"optimize"}, {"info"}),
        (["reelcraft-cli", "optimize", "a.gif", "--"], {"--all", "--crop", "--jobs", "--out-dir", "--frames-size"},
         {"--quality", "--passes"}),
        (["reelcraft-cli", "frame", "a.gif", "0", "b.png", "--q"], {"--quality"}, set()),
        (["reelcraft-cli", "render", "a.gif", "--jobs", ""], set(), {"a.gif"}),
        (["reelcraft-cli", "render", "a.gif", "--out-dir", ""], set(), {"a.gif"}),
        (["reelcraft-cli", "info", ""], {"a.gif"}, set()),
    ]
    open(os.path.join(os.path.dirname(completion), "a.gif"), "wb").close()
    for words, wanted, unwanted in rows:
        offered = complete(completion, cli, words)
        assert wanted <= offered, f"{words}: {offered} lacks {wanted - offered}"
        assert not (unwanted & offered), f"{words}: offers {unwanted & offered}"


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-dir")
    parser.add_argument("--source")
    parser.add_argument("--probe")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    ARGS = parser.parse_args()
    if ARGS.list:
        print("\n".join(CASES))
        return 0
    need("dpkg-deb")
    for name in [ARGS.case] if ARGS.case else list(CASES):
        with tempfile.TemporaryDirectory() as tmp:
            CASES[name](tmp)
        print(f"{name}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
