#!/usr/bin/env bash
# Runs the built velmora-voice as a shell would: pipes, files and exit statuses.
# Usage: velmora_voice_program_test.sh PATH-TO-velmora-voice GOLDEN-FOLDER
set -euo pipefail

tool=$1
golden=$2
work=$(mktemp -d -t velmora-voice-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Golden data in both directions, through pipes and through a raw .syx file.
for name in start_up worked_example; do
  "$tool" encode --hex <"$golden/$name.json" | cmp -s - "$golden/$name.hex" || fail "$name: encode --hex"
  "$tool" encode -o "$work/$name.syx" "$golden/$name.json" || fail "$name: encode -o"
  [[ $(wc -c <"$work/$name.syx") -eq 72 ]] || fail "$name: the .syx file is not 72 bytes"
  "$tool" decode --strict "$work/$name.syx" | cmp -s - "$golden/$name.json" || fail "$name: decode FILE"
  "$tool" decode --hex - <"$golden/$name.hex" | cmp -s - "$golden/$name.json" || fail "$name: decode --hex -"
  "$tool" encode <"$golden/$name.json" | "$tool" decode | "$tool" encode | cmp -s - "$work/$name.syx" ||
    fail "$name: encode | decode | encode"
done

# Refusals: the exit status, one line on standard error, nothing on standard output.
expect_refusal() {
  local status=$1 input=$2
  shift 2
  local actual=0
  printf '%s' "$input" | "$tool" "$@" >"$work/out" 2>"$work/err" || actual=$?
  [[ $actual -eq $status ]] || fail "$* gave exit status $actual, not $status"
  [[ ! -s "$work/out" ]] || fail "$* wrote to standard output"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "$* wrote other than one line to standard error"
}
expect_refusal 1 '{"controls": {' encode
expect_refusal 1 '{"controls": {"HScroll3": 16}}' encode -o "$work/refused.syx"
[[ ! -e "$work/refused.syx" ]] || fail "a refused encode left a file behind"
expect_refusal 1 'F0 43 76' decode --hex --strict
expect_refusal 2 '' decode --loud

# Without --strict a message that is no voice dump is decoded, with a warning.
printf 'F0 43 76 0 0 2' | "$tool" decode --hex >"$work/out" 2>"$work/err" || fail "decode of a short message"
grep -q '"combobank": "BANK 3"' "$work/out" || fail "the short message's bank"
grep -q 'warning' "$work/err" || fail "no warning for a short message"

"$tool" --version | grep -qx 'velmora-voice [0-9.]*' || fail "--version"
"$tool" --help | grep -q '^Usage: velmora-voice' || fail "--help"
echo "velmora-voice passed every check"
