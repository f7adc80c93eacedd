#!/usr/bin/env python3
"""`report` refuses what `analyze` refuses, with the same message and status, and writes
nothing then; it never writes over its input and leaves no temporary file.

usage: check_hostile.py CLI WORKDIR
"""
import html
import os
import shutil
import subprocess
import sys

HEADER = ("step,exposure_line,exposure_line_hex,shot,file,width,height,mean,mean_blue,mean_green,mean_red,"
          "saturated_percent,temporal_variance,time\r\n")


def row(step, el, mean, shot=1, variance=""):
    return (f"{step},{el},{el:04X},{shot},x_RG-R.bmp,64,48,{mean},{mean},{mean},{mean},0.0000,{variance},"
            f"2026-12-17T09:12:05\r\n")


# A sweep that saturates (the top step clipped at the step below's mean), so it warns of nothing.
GOOD = HEADER + "".join(row(k, 100 * k, f"{10 + 20 * min(k, 7):.4f}") for k in range(1, 9))

# name -> bytes of the file; None: no file at all.
CASES = {
    "missing.csv": None,
    "empty.csv": b"",
    "header-only.csv": HEADER.encode(),
    "other-header.csv": b"step,exposure_line\r\n1,100\r\n",
    "decimal-comma.csv": (HEADER + row(1, 100, "127,5")).encode(),
    "not-a-number.csv": (HEADER + row(1, 100, "nan") + row(2, 200, "50.0000")).encode(),
    "one-step.csv": (HEADER + row(1, 100, "30.0000")).encode(),
    "open-quote.csv": (HEADER + '1,100,0064,1,"x.bmp,64,48\r\n').encode(),
    "controls.csv": (HEADER + "1,100,0064,1,x.bmp,64,48,\x1b[31m\x00\x07,1,1,1,0,,t\r\n").encode(),
    "binary.csv": bytes(range(256)) * 8,
    "a-folder.csv": "folder",
}


def run(*args):
    return subprocess.run(list(args), capture_output=True, timeout=60)


def main():
    cli, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failed = 0

    def check(ok, message):
        nonlocal failed
        if not ok:
            failed += 1
            print("FAIL: " + message)

    for name, content in CASES.items():
        path = os.path.join(work, name)
        if content == "folder":
            os.makedirs(path)
        elif content is not None:
            with open(path, "wb") as f:
                f.write(content)
        out = os.path.join(work, name + ".html")
        a = run(cli, "analyze", path)
        r = run(cli, "report", path, "-o", out)
        check(a.returncode == 1, f"{name}: analyze exit {a.returncode}")
        check(r.returncode == a.returncode, f"{name}: report exit {r.returncode}, analyze {a.returncode}")
        check(r.stderr == a.stderr and r.stderr, f"{name}: report says {r.stderr!r}, analyze {a.stderr!r}")
        check(not os.path.exists(out), f"{name}: a report was written")
        # Among good files, a bad one stops the comparison the same way.
        good = os.path.join(work, "good.csv")
        with open(good, "w", newline="") as f:
            f.write(GOOD)
        both = run(cli, "report", good, path, "-o", out)
        check(both.returncode == 1 and both.stderr == a.stderr, f"{name}: comparison says {both.stderr!r}")
        check(not os.path.exists(out), f"{name}: a comparison was written")

    good = os.path.join(work, "good.csv")
    for target in (good, os.path.join(work, "link-to-good.csv")):
        if target != good:
            os.symlink(good, target)
        r = run(cli, "report", good, "-o", target)
        check(r.returncode == 1 and b"not written over its input" in r.stderr, f"over its input {target}: {r.stderr!r}")
        check(open(good, newline="").read() == GOOD, f"the input was changed through {target}")

    out = os.path.join(work, "report.html")
    with open(out, "w") as f:
        f.write("old")
    r = run(cli, "report", good, "-o", out)
    check(r.returncode == 0 and open(out, encoding="utf-8").read().startswith("<!DOCTYPE html>"), "an old report not replaced")
    check(not [n for n in os.listdir(work) if n.endswith(".tmp")], "a temporary file left behind")
    r = run(cli, "report", good, "-o", os.path.join(work, "no-such-folder", "r.html"))
    check(r.returncode == 1 and r.stderr.endswith(b"r.html: cannot create a temporary file beside it: No such file or directory\n"), f"unwritable: {r.stderr!r}")

    # A run that ended while writing its last row: the row is left out with a warning, which the
    # report shows and says on stderr as analyze does.
    cut = os.path.join(work, "cut.csv")
    with open(cut, "w", newline="") as f:
        f.write(GOOD + "9,900,0384,1,x_RG-R.bmp,64,4")
    a = run(cli, "analyze", cut)
    r = run(cli, "report", cut, "-o", out)
    check(a.returncode == 0 and b"warning: " in a.stderr, f"cut row: analyze {a.returncode} {a.stderr!r}")
    check(r.returncode == 0 and r.stderr == a.stderr, f"cut row: report says {r.stderr!r}, analyze {a.stderr!r}")
    page = open(out, encoding="utf-8").read()
    warning = a.stderr.decode().splitlines()[0][len("warning: "):]
    check(html.escape(warning, quote=False) in page, f"cut row: the report lacks {warning!r}")
    print(f"{len(CASES) + 5} cases, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
