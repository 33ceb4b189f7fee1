"""Shared helpers of the GIF comparison scripts: running the two dumpers and telling
where two dumps differ."""

import json
import os
import shutil
import subprocess

# ctest's "skipped" exit code (SKIP_RETURN_CODE in CMakeLists.txt).
SKIP = 77


class Dump:
    """One run of a dumper: the parsed JSON, or the error line when it failed."""

    def __init__(self, data, error, stderr):
        self.data = data
        self.error = error
        self.stderr = stderr

    @property
    def ok(self):
        return self.data is not None


def run_dump(command, path):
    """Runs `command + [path]` (a dumper) and parses what it printed."""
    proc = subprocess.run(command + [path], capture_output=True, timeout=120)
    stderr = proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 0:
        errors = [l for l in stderr.splitlines() if l.startswith("error: ")]
        error = errors[-1][len("error: "):] if errors else stderr.strip() or f"exit {proc.returncode}"
        return Dump(None, error, stderr)
    try:
        return Dump(json.loads(proc.stdout), None, stderr)
    except ValueError as error:
        return Dump(None, f"the output is not JSON ({error})", stderr)


def without(data, *keys):
    """The dump without the named top-level keys (warnings may differ between readers)."""
    return {k: v for k, v in data.items() if k not in keys}


def differences(a, b, path="", limit=12):
    """Paths where two JSON values differ, as 'path: a != b' lines, at most `limit`."""
    found = []

    def walk(x, y, at):
        if len(found) >= limit:
            return
        if isinstance(x, dict) and isinstance(y, dict):
            for key in list(x) + [k for k in y if k not in x]:
                if key not in x or key not in y:
                    found.append(f"{at}.{key}: {'missing' if key not in x else 'present'} in first, "
                                 f"{'missing' if key not in y else 'present'} in second")
                else:
                    walk(x[key], y[key], f"{at}.{key}")
        elif isinstance(x, list) and isinstance(y, list):
            if len(x) != len(y):
                found.append(f"{at}: {len(x)} items != {len(y)} items")
            for i, (p, q) in enumerate(zip(x, y)):
                walk(p, q, f"{at}[{i}]")
        elif x != y or type(x) is not type(y):
            found.append(f"{at}: {short(x)} != {short(y)}")

    walk(a, b, path or "dump")
    return found


def short(value, width=70):
    text = json.dumps(value, default=repr)
    return text if len(text) <= width else text[: width - 3] + "..."


def comment_bytes(text):
    """A dumped comment line as the bytes of the file (the dumpers write Latin-1)."""
    return text.encode("latin-1")


def have(program):
    return os.path.isabs(program) and os.access(program, os.X_OK) or shutil.which(program) is not None
