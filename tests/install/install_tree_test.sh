#!/usr/bin/env bash
# Installs a build into a staging folder and checks what a desktop finds
# there: every file (installed_files.txt, written by hand), the validators'
# verdicts, the file type of .syx files, the icons' sizes, the manual pages,
# and both programs answering --help and --version without a display.
# Usage: install_tree_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
stage=$work/stage

if ! cmake --install "$build" --prefix "$stage" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install failed"
fi

installed=$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
expected=$(sort "$here/installed_files.txt")
[[ $(wc -l <<<"$expected") -eq 20 ]] || fail "installed_files.txt should list 20 files"
diff <(echo "$expected") <(echo "$installed") >&2 || fail "the installed files differ from installed_files.txt (< expected, > installed)"

# Both programs answer without any display.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
for program in velmora velmora-voice; do
  [[ -x $stage/bin/$program ]] || fail "bin/$program is not executable"
  out=$("${no_display[@]}" "$stage/bin/$program" --version) || fail "$program --version exits $?"
  [[ $out == "$program $version" ]] || fail "$program --version printed '$out'"
  out=$("${no_display[@]}" "$stage/bin/$program" --help) || fail "$program --help exits $?"
  [[ $(head -n 1 <<<"$out") == "Usage: $program "* ]] || fail "$program --help starts with '$(head -n 1 <<<"$out")'"
done
# velmora-voice hands collection and render to the full program the package keeps in libexec.
out=$("${no_display[@]}" "$stage/bin/velmora-voice" collection list --db "$work/c.sqlite") ||
  fail "the installed velmora-voice does not run collection list"
err=$("${no_display[@]}" "$stage/bin/velmora" 2>&1 >/dev/null)
status=$?
[[ $status -eq 1 && $err == "velmora: no display: DISPLAY is not set."* ]] ||
  fail "velmora without a display exits $status saying '$err'"
# The command line is judged first: an unknown option is a usage error, display or none.
err=$("${no_display[@]}" "$stage/bin/velmora" --bogus 2>&1 >/dev/null)
status=$?
[[ $status -eq 2 && $err == 'velmora: unknown option "--bogus"'* ]] ||
  fail "velmora --bogus without a display exits $status saying '$err'"

# The desktop entry, as the menus read it.
desktop=$stage/share/applications/example.velmora.Velmora.desktop
desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate refuses the desktop entry"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Exec) == "velmora %F" ]] || fail "Exec is '$(entry Exec)'"
[[ $(entry Categories) == "AudioVideo;Audio;Midi;" ]] || fail "Categories is '$(entry Categories)'"
[[ $(entry MimeType) == "application/x-sysex;" ]] || fail "MimeType is '$(entry MimeType)'"
[[ -f $stage/share/icons/hicolor/scalable/apps/$(entry Icon).svg ]] || fail "no icon named '$(entry Icon)'"

# The AppStream metadata: valid, and naming the entry, the programs and the file type.
metainfo=$stage/share/metainfo/example.velmora.Velmora.metainfo.xml
appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli validate refuses the metainfo"
xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
[[ $(xpath 'string(//launchable[@type="desktop-id"])') == "example.velmora.Velmora.desktop" ]] ||
  fail "the metainfo launches another desktop entry"
[[ $(xpath 'string(//releases/release[1]/@version)') == "$version" ]] || fail "the newest release is not $version"
[[ -n $(xpath 'string(//screenshot[@type="default"]/image)') ]] || fail "no default screenshot"
[[ $(xpath 'string(//provides/mediatype)') == "application/x-sysex" ]] || fail "the metainfo names another file type"
for program in velmora velmora-voice; do
  [[ $(xpath "count(//provides/binary[text()='$program'])") == 1 ]] || fail "the metainfo does not provide $program"
done

# The file type: a .syx file is System Exclusive data, and Debian's own types do not claim it.
if grep -q ':\*\.syx$' /usr/share/mime/globs2 2>/dev/null; then
  fail "the system's shared-mime-info already claims *.syx: $(grep ':\*\.syx$' /usr/share/mime/globs2)"
fi
mime_log=$(update-mime-database "$stage/share/mime" 2>&1) || fail "update-mime-database refuses the file type: $mime_log"
grep -qx '50:application/x-sysex:\*\.syx' "$stage/share/mime/globs2" || fail "no glob *.syx for application/x-sysex"
grep -q '<comment>System Exclusive data</comment>' "$stage/share/mime/application/x-sysex.xml" ||
  fail "the file type is not called System Exclusive data"

# Every PNG icon is as large as its folder says.
for png in "$stage"/share/icons/hicolor/*/apps/velmora.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," || fail "$png is $(file -b "$png")"
done
xmllint --noout "$stage/share/icons/hicolor/scalable/apps/velmora.svg" || fail "the SVG icon is no XML"

# The manual pages render without a warning and carry the version.
for program in velmora velmora-voice; do
  page=$stage/share/man/man1/$program.1.gz
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z $warnings ]] || fail "$program.1 warns: $warnings"
  zcat "$page" | head -n 1 | grep -q "\"VELMORA $version\"" || fail "$program.1 does not carry version $version"
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  grep -q "^NAME" <<<"$rendered" && grep -q "^SYNOPSIS" <<<"$rendered" || fail "$program.1 has no NAME or SYNOPSIS"
done

finish "the installed tree"
