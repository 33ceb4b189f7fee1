"""The command line every case script of this folder shares: `--list` prints the
cases (for CMake, one test each), `--cli PATH [CASE]` runs one case or all of them,
each in a fresh temporary folder. A case is a module-level function `case_NAME`."""
import argparse
import inspect
import os
import sys
import tempfile


def run_cases(namespace, ready, call=lambda case, args, tmp: case(args.cli, tmp)):
    """namespace: the script's globals(); ready(args): whether the tools the cases need
    are here (77, skipped, when not); call: how a case is called."""
    cases = {name[5:]: fn for name, fn in namespace.items()
             if name.startswith("case_") and inspect.isfunction(fn)}
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli")
    parser.add_argument("--ref")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(cases))
        return 0
    if not args.cli or not os.path.exists(args.cli) or not ready(args):
        return 77
    for name in [args.case] if args.case else list(cases):
        with tempfile.TemporaryDirectory() as tmp:
            call(cases[name], args, tmp)
        print(f"{name}: ok")
    return 0


def main(namespace, ready, **kwargs):
    sys.exit(run_cases(namespace, ready, **kwargs))
