#!/bin/sh
# veltrane-cli against inputs that once crashed it, overwrote its input or gave a plausible
# wrong figure. Usage: hostile-inputs.sh VELTRANE_CLI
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

# A 2x2 24-bit picture (rows of 6 bytes and 2 of padding), and the same cut 5 bytes short: the
# last row lacks 3 of its pixel bytes (its padding is not needed).
bmp() {  # FILE FIRST_BYTE
  printf 'BM\106\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\002\000\000\000\002\000\000\000\001\000\030\000\000\000\000\000\020\000\000\000\023\013\000\000\023\013\000\000\000\000\000\000\000\000\000\000' >"$1"
  printf "$2\001\002\003\004\005\000\000\006\007\010\011\012\013\000\000" >>"$1"
}
bmp a.bmp '\020'
bmp b.bmp '\021'
head -c 65 a.bmp >cut.bmp

"$cli" measure a.bmp >out.txt 2>err.txt
check "measure reads a whole picture" test $? -eq 0
"$cli" measure cut.bmp >out.txt 2>err.txt
rc=$?
check "measure refuses a cut picture" test $rc -eq 1 -a ! -s out.txt
check "measure says how much is missing" grep -q "cut.bmp: its pixel data ends early: 3 bytes are missing" err.txt
"$cli" pair a.bmp cut.bmp >out.txt 2>err.txt
rc=$?
check "pair refuses a cut second shot" test $rc -eq 1 -a ! -s out.txt
check "pair names the cut shot" grep -q "^veltrane-cli: cut.bmp: its pixel data ends early: 3 bytes are missing" err.txt
"$cli" pair cut.bmp a.bmp >out.txt 2>err.txt
check "pair refuses a cut first shot" test $? -eq 1
"$cli" mean cut.bmp >out.txt 2>err.txt
rc=$?
check "mean reads a cut picture as the intake does" test $rc -eq 0 -a -s out.txt
check "mean warns of a cut picture" grep -q "cut.bmp: warning: its pixel data ends early (3 bytes are missing)" err.txt

header=step,exposure_line,exposure_line_hex,shot,file,width,height,mean,mean_blue,mean_green,mean_red,saturated_percent,temporal_variance,time
rows() {  # MEAN_OF_STEP_2 VARIANCE_OF_STEP_2
  echo "$header"
  echo "1,100,0064,1,a,2,2,30,30,30,30,0,,t"
  echo "1,100,0064,2,b,2,2,30,30,30,30,0,14.1,t"
  echo "2,200,00C8,1,a,2,2,$1,50,50,50,0,,t"
  echo "2,200,00C8,2,b,2,2,50,50,50,50,0,$2,t"
  for s in 3 4 5 6; do
    m=$((10 + 20 * s)); v=$((4 + 10 * s))
    echo "$s,${s}00,0${s}00,1,a,2,2,$m,$m,$m,$m,0,,t"
    echo "$s,${s}00,0${s}00,2,b,2,2,$m,$m,$m,$m,0,$v,t"
  done
  echo "7,700,02BC,1,a,2,2,150,150,150,150,5,,t"
  echo "7,700,02BC,2,b,2,2,150,150,150,150,5,90,t"
  echo "8,800,0320,1,a,2,2,160,160,160,160,50,,t"
  echo "8,800,0320,2,b,2,2,160,160,160,160,50,20,t"
}
rows 50 24.1 >sweep.csv
"$cli" analyze sweep.csv >out.txt 2>err.txt
check "analyze reads a sweep" test $? -eq 0

rows 1e308 24.1 >huge.csv
"$cli" analyze huge.csv >out.txt 2>err.txt
rc=$?
check "a mean of 1e308 is an error naming line and column" test $rc -eq 1
check "the error names line 4 and mean" grep -q 'huge.csv: line 4: mean "1e308" is out of range' err.txt
rows 50 1e-310 >tiny.csv
"$cli" analyze tiny.csv >out.txt 2>err.txt
check "a variance of 1e-310 gives figures, not an abort" test $? -eq 0
check "no figure is infinite" sh -c '! grep -qi "inf\|nan" out.txt'

cp sweep.csv keep.csv
"$cli" analyze sweep.csv --svg sweep.csv >out.txt 2>err.txt
check "--svg over the results file is refused" test $? -eq 1
check "the results file is kept" cmp -s sweep.csv keep.csv
ln -s sweep.csv link.csv 2>/dev/null && {
  "$cli" analyze sweep.csv --svg link.csv >out.txt 2>err.txt
  check "--svg over a link to the results file is refused" test $? -eq 1
  check "the results file is kept after the link" cmp -s sweep.csv keep.csv
}
echo old >chart.svg
"$cli" analyze sweep.csv --svg chart.svg >out.txt 2>err.txt
check "--svg writes the chart" grep -q "</svg>" chart.svg
check "--svg leaves no temporary file" sh -c '! ls chart.svg.*tmp >/dev/null 2>&1'
mkdir folder.svg
"$cli" analyze sweep.csv --svg folder.svg >out.txt 2>err.txt
check "a chart that cannot be put in place fails" test $? -eq 1
check "and leaves no temporary file" sh -c '! ls folder.svg.*tmp >/dev/null 2>&1'
check "nor takes the folder's place" test -d folder.svg

{ rows 50 24.1; printf '9,900,0384,1,a,2'; } >cut.csv
"$cli" analyze cut.csv >out.txt 2>err.txt
check "a cut last row leaves the file readable" test $? -eq 0
check "and is named in a warning" grep -q "^warning: line 18: the last row ends without a line end" err.txt

exit $failed
