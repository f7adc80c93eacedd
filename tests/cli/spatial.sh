#!/bin/sh
# veltrane-cli spatial from the command line: its keys in their order, the files it writes, and
# the stacks it refuses, each naming the frame at fault. Usage: spatial.sh VELTRANE_CLI
set -u
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2
failed=0
check() {  # NAME CONDITION...
  name=$1
  shift
  if "$@"; then :; else echo "FAILED: $name"; failed=1; fi
}

# A 2x2 24-bit picture from its 16 pixel bytes (two rows of 6 colour bytes and 2 of padding,
# bottom row first).
header='BM\106\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\002\000\000\000\002\000\000\000\001\000\030\000\000\000\000\000\020\000\000\000\023\013\000\000\023\013\000\000\000\000\000\000\000\000\000\000'
bmp() {  # FILE PIXEL_BYTES
  printf "$header" >"$1"
  printf "$2" >>"$1"
}
bmp d1.bmp '\012\012\012\013\013\013\000\000\012\012\012\011\011\011\000\000'
bmp d2.bmp '\013\013\013\012\012\012\000\000\011\011\011\012\012\012\000\000'
bmp l1.bmp '\144\144\144\146\146\146\000\000\145\145\145\143\143\143\000\000'
bmp l2.bmp '\145\145\145\144\144\144\000\000\144\144\144\146\146\146\000\000'
bmp white.bmp '\377\377\377\144\144\144\000\000\144\144\144\146\146\146\000\000'
bmp blue.bmp '\020\012\012\013\013\013\000\000\012\012\012\011\011\011\000\000'
head -c 65 d2.bmp >cut.bmp
# A 1x2 picture: another size.
printf 'BM\076\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\001\000\000\000\002\000\000\000\001\000\030\000\000\000\000\000\010\000\000\000\023\013\000\000\023\013\000\000\000\000\000\000\000\000\000\000\012\012\012\000\012\012\012\000' >narrow.bmp

keys='frames_dark frames_lit width height dark_mean_dn lit_mean_dn temporal_dark_dn temporal_lit_dn dsnu_dn dsnu_row_dn dsnu_col_dn dsnu_pixel_dn prnu_percent prnu_row_percent prnu_col_percent prnu_pixel_percent defects_dark defects_lit'
"$cli" spatial --dark d1.bmp d2.bmp --lit l1.bmp l2.bmp >out.txt 2>err.txt
check "grey stacks give their figures" test $? -eq 0 -a ! -s err.txt
check "the keys in their order" test "$(cut -f1 out.txt | tr '\n' ' ')" = "$keys "
check "the dark mean" grep -qx 'dark_mean_dn	10' out.txt
check "an upper limit of 0 for a variance below the temporal share" grep -qx 'dsnu_pixel_dn	<0' out.txt

"$cli" spatial --lit l1.bmp l2.bmp --gain 0.5 --dark d1.bmp d2.bmp --defects def.csv --spectra sp.tsv --histograms hist.tsv >out.txt 2>err.txt
check "with the gain and the files" test $? -eq 0
check "dsnu_e last, in electrons" test "$(tail -1 out.txt)" = 'dsnu_e	0.57735'
check "the defects file" test "$(cat def.csv)" = 'x,y,stack,mean_dn,deviation_dn'
check "the spectra file" test "$(head -2 sp.tsv | tr '\t\n' ' |')" = 'direction cycles_per_pixel dark_dn lit_dn|horizontal 0 0.5 0|'
check "both directions to 0.5" test "$(cut -f1,2 sp.tsv | tail -1)" = 'vertical	0.5'
check "the histograms file" test "$(head -1 hist.tsv)" = "$(printf 'stack\tfrom_dn\tto_dn\tpixels')"
check "each histogram counts every pixel" test "$(awk -F'\t' 'NR > 1 { n[$1] += $4 } END { print n["dark"], n["lit"] }' hist.tsv)" = '4 4'

"$cli" spatial --dark d1.bmp blue.bmp --lit l1.bmp l2.bmp >out.txt 2>err.txt
check "channels that differ" test $? -eq 0
check "each channel after the common keys" test "$(sed -n '19p;31p;43p' out.txt | cut -f1 | tr '\n' ' ')" = 'dark_mean_blue_dn dark_mean_green_dn dark_mean_red_dn '
check "the channel before the unit" grep -q '^prnu_pixel_red_percent	' out.txt

# name | arguments | status | what stderr says
while IFS='|' read -r name args status message; do
  # shellcheck disable=SC2086
  "$cli" spatial $args >out.txt 2>err.txt
  rc=$?
  check "$name: status" test "$rc" -eq "$status"
  check "$name: no figures" test ! -s out.txt
  check "$name: says why" grep -qF -e "$message" err.txt
done <<'TABLE'
one dark frame|--dark d1.bmp --lit l1.bmp l2.bmp|1|veltrane-cli: the dark stack has 1 frame; the non-uniformity needs at least 2
a frame that is not there|--dark d1.bmp gone.bmp --lit l1.bmp l2.bmp|1|veltrane-cli: gone.bmp: Cannot open file gone.bmp
a cut frame|--dark d1.bmp cut.bmp --lit l1.bmp l2.bmp|1|veltrane-cli: cut.bmp: its pixel data ends early
a frame of another size|--dark d1.bmp d2.bmp --lit l1.bmp narrow.bmp|1|veltrane-cli: narrow.bmp: 1x2 differs from the stack's 2x2
stacks of two sizes|--dark narrow.bmp narrow.bmp --lit l1.bmp l2.bmp|1|the dark frames are 1x2 and the lit ones 2x2
lit no brighter|--dark l1.bmp l2.bmp --lit d1.bmp d2.bmp|1|are no brighter than the dark ones
a saturated lit frame|--dark d1.bmp d2.bmp --lit l1.bmp white.bmp|1|veltrane-cli: white.bmp: 1 of its 4 pixels are at 255 in blue, more than 1 %
no lit frames|--dark d1.bmp d2.bmp|2|the lit frames (--lit L1.bmp L2.bmp ...) are missing
a frame in no stack|d1.bmp --dark d2.bmp|2|'d1.bmp' belongs to no stack
a gain of 0|--dark d1.bmp d2.bmp --lit l1.bmp l2.bmp --gain 0|2|--gain needs a positive number, not '0'
the figures' own output|--dark d1.bmp d2.bmp --lit l1.bmp l2.bmp --spectra -|2|--spectra cannot go to standard output
the histograms to the figures' output|--dark d1.bmp d2.bmp --lit l1.bmp l2.bmp --histograms -|2|--histograms cannot go to standard output
an unknown option|--dark d1.bmp d2.bmp --lit l1.bmp l2.bmp --fast|2|unknown option '--fast'
TABLE
exit $failed
