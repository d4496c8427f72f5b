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

# Refusals: the exit status, one short line on standard error, nothing on standard output.
# `feed` writes the standard input; timeout only keeps a hanging run from hanging the test.
refused_from() {
  local status=$1 feed=$2
  shift 2
  local actual=0
  "$feed" | timeout 60 "$tool" "$@" >"$work/out" 2>"$work/err" || actual=${PIPESTATUS[1]}
  [[ $actual -eq $status ]] || fail "$feed | $* gave exit status $actual, not $status"
  [[ ! -s "$work/out" ]] || fail "$feed | $* wrote to standard output"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "$feed | $* wrote other than one line to standard error"
  [[ $(wc -c <"$work/err") -lt 250 ]] || fail "$feed | $* wrote a long line to standard error"
}
given_input() { printf '%s' "$refusal_input"; }
zeros() { cat /dev/zero; }
expect_refusal() {
  local status=$1
  refusal_input=$2
  shift 2
  refused_from "$status" given_input "$@"
}
expect_refusal 1 '{"controls": {' encode
expect_refusal 1 '{"controls": {"HScroll3": 16}}' encode -o "$work/refused.syx"
[[ ! -e "$work/refused.syx" ]] || fail "a refused encode left a file behind"
expect_refusal 1 'F0 43 76' decode --hex --strict
expect_refusal 2 '' decode --loud
expect_refusal 1 '{"controls": {"combobank": "bank 9"}}' encode --hex
expect_refusal 2 '' names --all

# Readable names and list texts in any case, as a user types them.
"$tool" names | grep -qx 'HScroll24  *modulator\.total_level  *0 to 99' || fail "names: HScroll24"
"$tool" decode --readable --hex <"$golden/worked_example.hex" | "$tool" encode --hex |
  cmp -s - "$golden/worked_example.hex" || fail "decode --readable | encode"
echo '{"controls": {"global.bank": "bank 3", "modulator.total_level": 30}}' | "$tool" encode --hex |
  "$tool" decode --hex | grep -q '"combobank": "BANK 3"' || fail "a readable name and a bank in lower case"

# Bad input of every kind is refused, never a crash.
expect_refusal 1 '1e400' encode
deep=$(head -c 60000 /dev/zero | tr '\0' '[')0$(head -c 60000 /dev/zero | tr '\0' ']')
expect_refusal 1 "{\"controls\": {\"HScroll3\": $deep}}" encode
expect_refusal 1 '' decode "$work"
truncate -s 1G "$work/huge.syx"
expect_refusal 1 '' decode "$work/huge.syx"
expect_refusal 1 '' decode /dev/zero
refused_from 1 yes decode --hex
refused_from 1 zeros decode
refused_from 1 zeros encode

# A full disk: standard output on /dev/full, and -o under a file size limit of 0,
# which keeps the old file and leaves no other beside it.
for args in --version "decode --hex $golden/start_up.hex"; do
  status=0
  # shellcheck disable=SC2086
  "$tool" $args >/dev/full 2>"$work/err" || status=$?
  [[ $status -eq 1 && $(wc -l <"$work/err") -eq 1 ]] || fail "$args >/dev/full gave exit status $status"
done
mkdir "$work/full"
printf 'old bytes' >"$work/full/voice.syx"
for target in voice.syx new.syx; do
  # The limit also holds for a file on standard error, so that goes through a pipe.
  status=0
  (
    ulimit -f 0
    trap '' XFSZ
    exec "$tool" encode -o "$work/full/$target" "$golden/start_up.json"
  ) 2>&1 | cat >"$work/err" || status=${PIPESTATUS[0]}
  [[ $status -eq 1 ]] || fail "-o $target on a full disk gave exit status $status"
  [[ $(wc -l <"$work/err") -eq 1 ]] || fail "-o $target on a full disk wrote other than one line"
  [[ $(<"$work/full/voice.syx") == 'old bytes' ]] || fail "-o $target on a full disk changed the old file"
  [[ $(ls -A "$work/full") == voice.syx ]] || fail "-o $target on a full disk left $(ls -A "$work/full")"
done

# -o keeps a file's permissions, writes through a link to the file it names,
# and writes a named pipe as it is.
printf 'x' >"$work/kept.syx"
chmod 640 "$work/kept.syx"
ln -s kept.syx "$work/link.syx"
"$tool" encode -o "$work/link.syx" "$golden/start_up.json" || fail "-o through a link"
[[ -L "$work/link.syx" ]] || fail "-o replaced the link"
cmp -s "$work/kept.syx" "$work/start_up.syx" || fail "-o through a link did not write the file"
[[ $(stat -c %a "$work/kept.syx") == 640 ]] || fail "-o changed the file's permissions"
mkfifo "$work/pipe"
timeout 60 cat "$work/pipe" >"$work/from-pipe" &
reader=$!
"$tool" encode -o "$work/pipe" "$golden/start_up.json" || fail "-o to a named pipe"
wait "$reader" || fail "nothing read from the named pipe"
[[ -p "$work/pipe" ]] || fail "-o replaced the named pipe"
cmp -s "$work/from-pipe" "$work/start_up.syx" || fail "-o to a named pipe wrote other bytes"

# Without --strict a message that is no voice dump is decoded, with a warning.
printf 'F0 43 76 0 0 2' | "$tool" decode --hex >"$work/out" 2>"$work/err" || fail "decode of a short message"
grep -q '"combobank": "BANK 3"' "$work/out" || fail "the short message's bank"
grep -q 'warning' "$work/err" || fail "no warning for a short message"

"$tool" --version | grep -qx 'velmora-voice [0-9.]*' || fail "--version"
"$tool" --help | grep '^Usage: velmora-voice' >/dev/null || fail "--help"  # grep -q would leave the long help a broken pipe
# The plain commands load neither Qt SQL nor libsndfile (nor Qt at all); the
# commands that need them run the full program, as if they were its own.
if ldd "$tool" | grep -E 'libQt6|libsndfile|libsqlite3' >"$work/heavy"; then
  fail "velmora-voice loads $(tr '\n' ' ' <"$work/heavy")"
fi
"$tool" render --help | grep -q '^Usage: velmora-voice render' || fail "render --help through the full program"
"$tool" encode --hex "$golden/start_up.json" >"$work/voice.hex" || fail "encode for render"
"$tool" render --hex "$work/voice.hex" --notes 60,64 --hold 0.1 --tail 0 -o "$work/chord.wav" || fail "render through the full program"
[[ -s "$work/chord.wav" ]] || fail "render wrote nothing"
"$tool" match --help | grep -q '^Usage: velmora-voice match' || fail "match --help through the full program"
echo '{"controls": {"carrier.total_level": 99, "carrier.attack_rate": 63, "modulator.total_level": 40}}' |
  "$tool" encode --hex >"$work/sounding.hex" || fail "encode a voice that sounds"
"$tool" render --hex "$work/sounding.hex" --note 60 --hold 0.3 --tail 0.2 -o "$work/note.wav" || fail "render a note to match"
"$tool" match "$work/note.wav" --seconds 0.2 --top 1 --db "$work/matched.sqlite" -o "$work/best.syx" \
  >"$work/matched.txt" 2>/dev/null || fail "match through the full program"
[[ $(stat -c %s "$work/best.syx") == 72 ]] || fail "match wrote no voice dump"
"$tool" collection list --db "$work/c.sqlite" >"$work/out" || fail "collection list through the full program"
status=0
"$tool" collection frobnicate --db "$work/c.sqlite" 2>"$work/err" || status=$?
[[ $status -eq 2 ]] || fail "a usage error of collection exits 2 through the full program, not $status"
grep -q 'unknown action' "$work/err" || fail "collection's own usage error"

echo "velmora-voice passed every check"
