#!/bin/sh
# `report --language`: English by default and with `en`, Traditional Chinese with `zh-TW`, any
# other value refused before an input is read. Usage: report-language.sh VELTRANE_CLI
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
cp "$fixtures/sweeps/burst-demo.csv" "$fixtures/sweeps/burst-demo.json" .

"$cli" report burst-demo.csv -o default.html >/dev/null 2>&1
"$cli" report burst-demo.csv --language en -o en.html >/dev/null 2>&1
check "en: exit 0" test $? -eq 0
check "en: the default page" cmp -s default.html en.html
check "en: an English page" grep -q '^<html lang="en">$' en.html
"$cli" report burst-demo.csv --language zh-TW -o zh.html >out.txt 2>err.txt
check "zh-TW: exit 0" test $? -eq 0
check "zh-TW: a Chinese page" grep -q '^<html lang="zh-TW">$' zh.html
check "zh-TW: its data sheet" grep -q '<h2>規格表</h2>' zh.html
check "zh-TW: keys as they are" grep -q '<td class="key">system_gain_dn_per_e</td>' zh.html
check "zh-TW: the path printed as in English" test "$(cat out.txt)" = zh.html

# A language it does not have is refused (exit 1) before any input is read: the missing input
# is never named, and nothing is written.
for bad in fr zh-tw EN zh "en zh-TW"; do
  "$cli" report missing.csv --language "$bad" -o bad.html >out.txt 2>err.txt
  rc=$?
  check "'$bad': exit 1" test $rc -eq 1
  check "'$bad': named" grep -q "^veltrane-cli: --language: '$bad' is no language of the report (en or zh-TW)$" err.txt
  check "'$bad': no input read, nothing written" test "$(grep -c missing.csv err.txt)" -eq 0 -a ! -e bad.html -a ! -s out.txt
done
"$cli" report burst-demo.csv --language >/dev/null 2>err.txt
check "no value: a usage error" test $? -eq 2
"$cli" report burst-demo.csv --language en --language zh-TW >/dev/null 2>err.txt
check "given twice: a usage error" test $? -eq 2

exit $failed
