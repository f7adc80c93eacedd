#!/usr/bin/env python3
"""The sweep report as a person sees it: written by veltrane-cli, checked by tidy, opened in
headless Chromium (the DOM it builds, a screenshot), printed to PDF on A4 and Letter and read
back with pdftotext.

usage: check_report.py CLI FIXTURES OUT
  CLI       veltrane-cli
  FIXTURES  folder with burst-demo.csv (+ its run record burst-demo.json) and burst-second.csv
  OUT       folder for the reports, screenshots and PDFs (made afresh)
Exit status 0 when every check passes, 1 when one fails, 77 (skipped) when Chromium, tidy or
pdftotext is missing outside CI (in CI a missing tool is a failure).
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--enable-logging=stderr", "--v=0",
]
SINGLE_CHARTS = ["mean", "linearity", "ptc", "snr", "stability", "channels"]
COMPARE_CHARTS = ["mean", "linearity", "ptc", "snr", "stability"]
CHART_TITLES = {
    "mean": "Mean against exposure line", "linearity": "Linearity deviation per step", "ptc": "Photon transfer",
    "snr": "SNR against signal", "stability": "Stability: shot 2 against shot 1", "channels": "Colour channels",
}
# A4 and Letter in PostScript points, as pdfinfo prints them.
PAPERS = {"A4": (595, 842), "letter": (612, 792)}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


class Charts(html.parser.HTMLParser):
    """What the page holds: per chart block its SVG elements by class, the figure table's rows,
    the legend entries; and the document's title."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.charts = {}
        self.order = []
        self.current = None
        self.depth = 0
        self.text_class = None
        self.figure_rows = 0
        self.in_figures = False
        self.title = ""
        self.in_title = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        cls = a.get("class") or ""
        if tag == "figure" and "chart-block" in cls:
            self.current = a.get("id", "").removeprefix("chart-")
            self.order.append(self.current)
            self.charts[self.current] = {"svg": 0, "point": 0, "tick x": 0, "tick y": 0, "axis-label": 0, "fit": 0,
                                         "frame": 0, "legend": 0, "title": ""}
            self.depth = 0
        if tag == "title":
            self.in_title = True
        if tag == "table" and "figures" in cls:
            self.in_figures = True
        if tag == "tr" and self.in_figures:
            self.figure_rows += 1
        if self.current is None:
            return
        if tag == "figure":
            self.depth += 1
        c = self.charts[self.current]
        if tag == "svg" and "chart" in cls.split():
            c["svg"] += 1
        if tag == "circle" and cls == "point":
            c["point"] += 1
        if tag in ("line", "polyline") and cls == "fit":
            c["fit"] += 1
        if tag == "rect" and cls == "frame":
            c["frame"] += 1
        if tag == "li":
            c["legend"] += 1
        if tag == "text":
            self.text_class = cls
            for k in ("tick x", "tick y"):
                if cls == k:
                    c[k] += 1
            if cls.startswith("axis-label"):
                c["axis-label"] += 1

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        if tag == "table":
            self.in_figures = False
        if tag == "text":
            self.text_class = None
        if tag == "figure" and self.current is not None:
            self.depth -= 1
            if self.depth == 0:
                self.current = None

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        if self.current is not None and self.text_class == "title":
            self.charts[self.current]["title"] += data


def parse(text):
    p = Charts()
    p.feed(text)
    p.close()
    return p


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=180, **kw)


def chromium(profile, *args):
    return run(["chromium", *CHROMIUM_FLAGS, "--user-data-dir=" + profile, *args])


def check_page(name, page, expected_charts, expected_legend, out, profile):
    """The page parsed by the browser holds every chart, as written, with axes and points."""
    source = open(page, encoding="utf-8").read()
    tidy = run(["tidy", "-q", "-e", "-utf8", page])
    check(tidy.returncode == 0, f"{name}: tidy reports: {tidy.stderr.strip()[:2000]}")

    url = "file://" + os.path.abspath(page)
    dump = chromium(profile, "--dump-dom", url)
    check(dump.returncode == 0, f"{name}: chromium --dump-dom exit {dump.returncode}")
    errors = [l for l in dump.stderr.splitlines()
              if "CONSOLE" in l or "net::ERR" in l or "Uncaught" in l or "Refused to" in l]
    check(not errors, f"{name}: the page logged errors: {errors[:5]}")
    with open(os.path.join(out, name + "-dom.html"), "w", encoding="utf-8") as f:
        f.write(dump.stdout)

    written, shown = parse(source), parse(dump.stdout)
    check(shown.order == expected_charts, f"{name}: charts in the page {shown.order}, expected {expected_charts}")
    check(shown.title.startswith("Sweep "), f"{name}: document title {shown.title!r}")
    check(shown.figure_rows >= 15, f"{name}: {shown.figure_rows} rows in the figure table")
    for chart in expected_charts:
        c = shown.charts.get(chart)
        if not check(c is not None, f"{name}: no chart {chart}"):
            continue
        check(c == written.charts[chart], f"{name}/{chart}: the browser's DOM differs from the file: {c} vs {written.charts[chart]}")
        check(c["svg"] == 1 and c["frame"] == 1, f"{name}/{chart}: {c['svg']} svg, {c['frame']} frame")
        check(c["tick x"] >= 2 and c["tick y"] >= 2, f"{name}/{chart}: ticks {c['tick x']} x, {c['tick y']} y")
        check(c["axis-label"] == 2, f"{name}/{chart}: {c['axis-label']} axis labels")
        check(c["point"] >= 6, f"{name}/{chart}: {c['point']} points")
        check(c["title"] == CHART_TITLES[chart], f"{name}/{chart}: title {c['title']!r}")
        if chart in ("mean", "ptc", "snr"):
            check(c["fit"] >= max(1, expected_legend), f"{name}/{chart}: {c['fit']} fit lines")
        if expected_legend:
            check(c["legend"] == expected_legend, f"{name}/{chart}: {c['legend']} legend entries")

    shot = os.path.join(out, name + ".png")
    r = chromium(profile, "--window-size=1000,5200", "--screenshot=" + shot, url)
    check(r.returncode == 0 and os.path.getsize(shot) > 20000, f"{name}: screenshot {shot} not made")


def check_print(name, page, paper, charts, expect_text, out, profile):
    """Printed on `paper`, each chart block stays on one page, and the text reads back."""
    styled = os.path.join(out, f"{name}-{paper}.html")
    text = open(page, encoding="utf-8").read().replace("</style>", "@page { size: %s; }\n</style>" % paper, 1)
    with open(styled, "w", encoding="utf-8") as f:
        f.write(text)
    pdf = os.path.join(out, f"{name}-{paper}.pdf")
    r = chromium(profile, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + os.path.abspath(styled))
    if not check(r.returncode == 0 and os.path.exists(pdf), f"{name}: print to PDF on {paper} failed: {r.stderr[-500:]}"):
        return
    info = run(["pdfinfo", pdf]).stdout
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
    want = PAPERS[paper]
    check(size and abs(float(size.group(1)) - want[0]) < 2 and abs(float(size.group(2)) - want[1]) < 2,
          f"{name}: {paper} printed as {size.group(0) if size else info}")
    page_text = [run(["pdftotext", "-f", str(n), "-l", str(n), "-layout", pdf, "-"]).stdout for n in range(1, pages + 1)]
    whole = "\n".join(page_text)
    with open(os.path.join(out, f"{name}-{paper}.txt"), "w", encoding="utf-8") as f:
        f.write(whole)
    for t in expect_text:
        check(t in whole, f"{name}: {paper} PDF text lacks {t!r}")
    # A chart cut across a page break would leave its title and its caption on different pages.
    for i, chart in enumerate(charts, start=1):
        on = [n for n, t in enumerate(page_text) if f"Figure {i}." in t]
        check(len(on) == 1 and CHART_TITLES[chart] in page_text[on[0]],
              f"{name}: on {paper}, chart {chart} is not whole on one page (caption on pages {[n + 1 for n in on]})")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    cli, fixtures, out = sys.argv[1:]
    missing = [t for t in ("chromium", "tidy", "pdftotext", "pdfinfo") if shutil.which(t) is None]
    if missing:
        print("missing: " + ", ".join(missing) + " (tools/install-deps installs them)")
        return 1 if os.environ.get("CI") else 77
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    work = os.path.join(out, "sweeps")
    shutil.copytree(fixtures, work)
    burst, second = os.path.join(work, "burst-demo.csv"), os.path.join(work, "burst-second.csv")

    single = os.path.join(out, "burst-report.html")
    r = run([cli, "report", burst, "-o", single])
    check(r.returncode == 0 and r.stdout.strip() == single, f"report: exit {r.returncode}, {r.stdout!r} {r.stderr!r}")
    compare = os.path.join(out, "compare.html")
    r = run([cli, "report", burst, second, "-o", compare])
    check(r.returncode == 0, f"report of two sweeps: exit {r.returncode}, {r.stderr!r}")
    if failures:
        return 1

    with tempfile.TemporaryDirectory() as profiles:
        check_page("burst-report", single, SINGLE_CHARTS, 0, out, os.path.join(profiles, "1"))
        check_page("compare", compare, COMPARE_CHARTS, 2, out, os.path.join(profiles, "2"))
        figures = ["System gain K", "Dark noise in electrons", "Saturation capacity", "Linearity error LE", "DN/e\u207b"]
        record = ["steps_planned", "IIC Control Panel"]
        for paper in PAPERS:
            check_print("burst-report", single, paper, SINGLE_CHARTS, figures + record + ["Rows", "Colour channels"], out,
                        os.path.join(profiles, "3" + paper))
        check_print("compare", compare, "A4", COMPARE_CHARTS, figures + ["burst-demo.csv", "burst-second.csv"], out,
                    os.path.join(profiles, "4"))

    print(f"{len(failures)} failed; reports, screenshots and PDFs in {out}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
