#!/usr/bin/env python3
"""reelcraft-cli over many files at once: the same outputs as one file at a time,
failures named and the rest written, reports that stay JSON, a progress line only on
a terminal.
  batch.py --cli PATH [CASE]
"""
import json
import os
import pty
import select
import subprocess

import case_runner

CONVERT = "/usr/bin/convert"


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def make_gifs(folder, count):
    """count small animations, each different, made with ImageMagick; their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"anim{i:03d}.gif")
        run([CONVERT, "-seed", str(i + 1), "-size", "48x32", "plasma:fractal", "-colors", "32",
             "(", "+clone", "-roll", f"+{i % 7 + 1}+0", ")", "(", "+clone", "-fill", "white",
             "-draw", f"rectangle {i % 20},4 {i % 20 + 6},12", ")", "-loop", "0", path], check=True)
        paths.append(path)
    return paths


def damaged(folder, name="damaged.gif"):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(b"GIF89a\x10\x00")  # a header cut short
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def summary_failures(stderr):
    return {line.split(": ")[1] for line in stderr.splitlines() if line.startswith("failed: ")}


def case_outputs_match_single_runs(cli, tmp):
    # Any number of jobs writes what the single-file form writes, byte for byte.
    gifs = make_gifs(os.path.join(tmp, "in"), 12)
    singles = os.path.join(tmp, "single")
    os.mkdir(singles)
    for gif in gifs:
        out = run([cli, "optimize", gif, os.path.join(singles, os.path.basename(gif)), "--all"])
        assert out.returncode == 0, out.stderr
    for jobs in ("1", "3"):
        out_dir = os.path.join(tmp, "jobs" + jobs)
        out = run([cli, "optimize", *gifs, "--out-dir", out_dir, "--jobs", jobs, "--all"])
        assert out.returncode == 0, out.stderr
        assert sorted(os.listdir(out_dir)) == sorted(os.listdir(singles)), os.listdir(out_dir)
        for name in os.listdir(singles):
            assert read(os.path.join(out_dir, name)) == read(os.path.join(singles, name)), f"--jobs {jobs}: {name}"


def case_failures_named_and_the_rest_written(cli, tmp):
    gifs = make_gifs(os.path.join(tmp, "in"), 6)
    bad = damaged(os.path.join(tmp, "in"))
    missing = os.path.join(tmp, "in", "missing.gif")
    inputs = gifs[:3] + [bad, missing] + gifs[3:]
    out_dir = os.path.join(tmp, "out")
    out = run([cli, "optimize", *inputs, "--out-dir", out_dir, "--jobs", "2", "--crop"])
    assert out.returncode == 1, f"exit {out.returncode}: {out.stderr}"
    assert summary_failures(out.stderr) == {bad, missing}, out.stderr
    assert sorted(os.listdir(out_dir)) == sorted(os.path.basename(g) for g in gifs), os.listdir(out_dir)
    # The summary counts and sums what was written.
    before = sum(os.path.getsize(g) for g in gifs)
    after = sum(os.path.getsize(os.path.join(out_dir, os.path.basename(g))) for g in gifs)
    line = next(l for l in out.stderr.splitlines() if l.startswith("optimize: "))
    assert f"{len(inputs)} files, {len(gifs)} written, 2 failed; {before} bytes before, {after} after" in line, line
    assert "\r" not in out.stderr, "a progress line on a pipe"


def case_reports_stay_json(cli, tmp):
    gifs = make_gifs(os.path.join(tmp, "in"), 5)
    bad = damaged(tmp)
    inputs = gifs[:2] + [bad] + gifs[2:]
    out = run([cli, "info", *inputs, "--jobs", "3"])
    assert out.returncode == 1, out.stderr
    lines = [json.loads(line) for line in out.stdout.splitlines()]
    assert [l["file"] for l in lines] == inputs, "not in the order of the inputs"
    for line, path in zip(lines, inputs):
        if path == bad:
            assert "error" in line and "info" not in line, line
        else:
            single = json.loads(run([cli, "info", path], check=True).stdout)
            assert line["info"] == single, path
    assert summary_failures(out.stderr) == {bad}, out.stderr


def case_every_command_names_its_outputs(cli, tmp):
    gifs = make_gifs(os.path.join(tmp, "in"), 2)
    names = [os.path.splitext(os.path.basename(g))[0] for g in gifs]
    rows = [  # command and its arguments after the inputs, what each input makes
        (["copy"], lambda n: n + ".gif"),
        (["convert"], lambda n: n + ".gif"),
        (["frame", "1"], lambda n: n + ".png"),
        (["render"], lambda n: os.path.join(n, "timing.json")),
    ]
    for args, made in rows:
        out_dir = os.path.join(tmp, args[0])
        out = run([cli, args[0], *gifs, *args[1:], "--out-dir", out_dir])
        assert out.returncode == 0, f"{args[0]}: {out.stderr}"
        for n in names:
            assert os.path.isfile(os.path.join(out_dir, made(n))), f"{args[0]}: no {made(n)} in {os.listdir(out_dir)}"
    # The single-file forms are unchanged.
    assert run([cli, "copy", gifs[0], os.path.join(tmp, "one.gif")]).returncode == 0
    assert os.path.isfile(os.path.join(tmp, "one.gif"))


def case_refused_before_any_file(cli, tmp):
    gifs = make_gifs(os.path.join(tmp, "a"), 1) + make_gifs(os.path.join(tmp, "b"), 1)
    out_dir = os.path.join(tmp, "out")
    rows = [  # arguments, what the refusal says
        (["optimize", *gifs, "--out-dir", out_dir], "would both be written to"),
        (["optimize", *gifs, "--jobs", "2"], "--out-dir"),
        (["optimize", gifs[0], "--out-dir", out_dir, "--jobs", "0"], "--jobs"),
        (["info", *gifs, "--jobs"], "--jobs"),
    ]
    for args, text in rows:
        out = run([cli, *args])
        assert out.returncode == 2 and text in out.stderr, f"{args}: {out.returncode} {out.stderr}"
        assert not os.path.exists(out_dir), f"{args}: wrote {os.listdir(out_dir)}"


def case_progress_only_on_a_terminal(cli, tmp):
    gifs = make_gifs(os.path.join(tmp, "in"), 3)
    out_dir = os.path.join(tmp, "out")
    master, slave = pty.openpty()
    proc = subprocess.Popen([cli, "optimize", *gifs, "--out-dir", out_dir], stdin=slave, stdout=slave,
                            stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        assert ready, "no output within a minute"
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        seen += chunk
    assert proc.wait() == 0
    os.close(master)
    assert f"[3/3]".encode() in seen and b"\r\x1b[K" in seen, seen


if __name__ == "__main__":
    case_runner.main(globals(), lambda args: os.path.exists(CONVERT))
