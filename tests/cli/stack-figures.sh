#!/bin/sh
# The frame stacks' figures beside a results file: analyze prints them after all its other keys,
# with stack_ before each name; without the file its output is as before; a file that does not
# read is a warning naming it, the rest of the analysis standing; report finds them beside the
# file, also in a folder that was moved. Usage: stack-figures.sh VELTRANE_CLI
set -u
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2
failed=0
check() {  # NAME CONDITION...
  name=$1
  shift
  if "$@"; then :; else echo "FAILED: $name"; failed=1; fi
}

mkdir run
cp "$fixtures/sweeps/burst-demo.csv" "$fixtures/sweeps/burst-demo.json" run/
# A 4 x 2 sensor's figures as a run leaves them: the figures, both profiles, the spectrograms,
# the histograms; and its defect list.
printf 'frames_dark\t16\nframes_lit\t16\nwidth\t4\nheight\t2\ndark_mean_dn\t16.5\nlit_mean_dn\t130.25\ntemporal_dark_dn\t1.5\ntemporal_lit_dn\t3.5\ndsnu_dn\t1.25\ndsnu_row_dn\t<0\ndsnu_col_dn\t0.5\ndsnu_pixel_dn\t1.125\nprnu_percent\t1.5\nprnu_row_percent\t0.25\nprnu_col_percent\t0.5\nprnu_pixel_percent\t1.375\ndefects_dark\t1\ndefects_lit\t0\n' >run/burst-demo-spatial.tsv
printf 'row\t0\t16\t130\nrow\t1\t17\t130.5\ncolumn\t0\t16\t130\ncolumn\t1\t16.5\t130\ncolumn\t2\t16.5\t130.5\ncolumn\t3\t17\t130.5\n' >>run/burst-demo-spatial.tsv
printf 'horizontal\t0\t1\t2\nhorizontal\t0.5\t0.5\t1\nvertical\t0\t1\t2\ndark_histogram\t0\t10\t7\ndark_histogram\t40\t50\t1\nlit_histogram\t-10\t10\t8\n' >>run/burst-demo-spatial.tsv
printf 'x,y,stack,mean_dn,deviation_dn\n2,1,dark,60.5,44\n' >run/burst-demo-defects.csv
cp run/burst-demo-spatial.tsv good.tsv

"$cli" analyze run/burst-demo.csv >out.txt 2>err.txt
check "with the figures: exit 0" test $? -eq 0
check "with the figures: nothing on stderr" test ! -s err.txt
n=$(wc -l <"$fixtures/sweeps/burst-demo.analyze.txt")
check "the other keys first, as before" cmp -s "$fixtures/sweeps/burst-demo.analyze.txt" "$(head -n "$n" out.txt >head.txt && echo head.txt)"
keys='stack_frames_dark stack_frames_lit stack_width stack_height stack_dark_mean_dn stack_lit_mean_dn stack_temporal_dark_dn stack_temporal_lit_dn stack_dsnu_dn stack_dsnu_row_dn stack_dsnu_col_dn stack_dsnu_pixel_dn stack_prnu_percent stack_prnu_row_percent stack_prnu_col_percent stack_prnu_pixel_percent stack_defects_dark stack_defects_lit'
check "then the stacks' keys in spatial's order" test "$(tail -n +"$((n + 1))" out.txt | cut -f1 | tr '\n' ' ')" = "$keys "
check "the values as written" grep -qx 'stack_dsnu_row_dn	<0' out.txt
check "the pairs' own dsnu_dn untouched" test "$(grep -c '^dsnu_dn	' out.txt)" -le 1

# Moved with its folder, the files are still found by the results file's name.
mv run moved
"$cli" analyze moved/burst-demo.csv >moved.txt 2>err.txt
check "moved: the same lines" cmp -s out.txt moved.txt
"$cli" report moved/burst-demo.csv -o page.html >/dev/null 2>err.txt
check "report: exit 0" test $? -eq 0
check "report: no warning" test ! -s err.txt

# Without the figures file: the output of before, byte for byte (a defect list alone is nothing).
rm moved/burst-demo-spatial.tsv
"$cli" analyze moved/burst-demo.csv >none.txt 2>err.txt
check "none: the output as before" cmp -s none.txt "$fixtures/sweeps/burst-demo.analyze.txt"
check "none: nothing on stderr" test ! -s err.txt

# A figures file that does not read: a warning naming it; the rest stands, exit 0.
printf 'frames_dark\t16\nframes_lit\tmany\n' >moved/burst-demo-spatial.tsv
"$cli" analyze moved/burst-demo.csv >bad.txt 2>err.txt
check "bad: exit 0" test $? -eq 0
check "bad: the output as before" cmp -s bad.txt "$fixtures/sweeps/burst-demo.analyze.txt"
check "bad: the warning names the file and line" grep -qF "warning: the frame stacks' figures are left out: moved/burst-demo-spatial.tsv: line 2: 'many' is not a whole number from 2 to 257" err.txt
"$cli" report moved/burst-demo.csv -o page.html >/dev/null 2>err.txt
check "bad: report exit 0" test $? -eq 0
check "bad: report warns" grep -qF "moved/burst-demo-spatial.tsv: line 2" err.txt

# A defect list that does not read leaves the figures and says so.
cp good.tsv moved/burst-demo-spatial.tsv
printf 'x,y,stack,mean_dn,deviation_dn\n9,1,dark,60.5,44\n' >moved/burst-demo-defects.csv
"$cli" analyze moved/burst-demo.csv >list.txt 2>err.txt
check "bad list: the figures stand" cmp -s list.txt out.txt
check "bad list: the warning names it" grep -qF "warning: the frame stacks' defect list is left out: moved/burst-demo-defects.csv: line 2: '9' is not a whole number from 0 to 3" err.txt

exit $failed
