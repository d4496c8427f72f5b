#!/usr/bin/env bash
# Makes the Debian package of a build with cpack and checks it as apt and
# Debian's archive would: its files (installed_files.txt under /usr), its
# control fields with dependencies worked out from the programs' libraries,
# no maintainer scripts, and no error from lintian.
# Usage: debian_package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
  finish "the Debian package"
fi
arch=$(dpkg --print-architecture)
deb=$work/velmora_${version}_${arch}.deb
[[ -f $deb ]] || { fail "no $(basename "$deb") among: $(ls "$work")"; finish "the Debian package"; }

# Every file of the install, under /usr, and nothing else.
expected=$(sed 's|^|./usr/|' "$here/installed_files.txt" | sort)
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
diff <(echo "$expected") <(echo "$packaged") >&2 || fail "the packaged files differ from installed_files.txt (< expected, > packaged)"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == velmora ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)'"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Section) == sound ]] || fail "Section is '$(field Section)'"
[[ $(field Priority) == optional ]] || fail "Priority is '$(field Priority)'"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Description | head -n 1) == "patch editor for the Yamaha PSS x80 user voices" ]] ||
  fail "the description's first line is '$(field Description | head -n 1)'"
(($(field Description | wc -l) > 3)) || fail "the description has no long part"

# The libraries both programs link: worked out by dpkg-shlibdeps, each with its least version.
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 librtmidi6; do
  tr ',' '\n' <<<"$depends" | awk -v library="$library" '$1 == library && $2 == "(>=" { found = 1 } END { exit !found }' ||
    fail "Depends names no $library (>= ...): $depends"
done

# The collection's SQLite driver is a plugin Qt loads: named by hand, as no library links it.
tr ',' '\n' <<<"$depends" | awk '$1 == "libqt6sql6-sqlite" { found = 1 } END { exit !found }' ||
  fail "Depends names no libqt6sql6-sqlite: $depends"

# The menus, icons and file types are refreshed by Debian's triggers: no maintainer scripts.
dpkg-deb --control "$deb" "$work/control"
scripts=$(ls "$work/control" | grep -Ev '^(control|md5sums)$')
[[ -z $scripts ]] || fail "the package has maintainer files beyond control and md5sums: $scripts"

# lintian's errors fail; its warnings are shown.
lintian --fail-on error --info "$deb" >"$work/lintian.log" 2>&1
status=$?
cat "$work/lintian.log"
((status == 0)) || fail "lintian reports errors (exit $status)"

finish "the Debian package"
