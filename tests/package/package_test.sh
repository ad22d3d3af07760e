#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from this build folder,
# its control fields read, unpacked into a folder of the test's own and run
# from there on one of its own samples with the real LibreOffice, and checked
# by lintian (an error fails the test; warnings are shown).
#   package_test.sh BUILD_DIR VERSION CPACK SETUP_COMMON
set -euo pipefail
build=$1
version=$2
cpack=$3
setup_common=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A home, settings and temporary folders of the test's own: nothing reaches
# the real user's files, and LibreOffice's profile is made here.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$scratch/run" TEMP="$scratch/tmp" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TEMP"
chmod 700 "$XDG_RUNTIME_DIR"

# The package, from what this folder built (nothing is compiled again).
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack could not make the package"
fi
arch=$(dpkg --print-architecture)
deb="$scratch/out/orvellis_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") by Debian's naming; cpack made: $(cd "$scratch/out" && ls -- *.deb 2>/dev/null)"

# Its control fields. Depends names every package ./run installs for the
# program to run with (scripts/setup-common.sh), and the libraries that
# dpkg-shlibdeps found.
dpkg-deb --info "$deb" >"$scratch/info" || fail "dpkg-deb cannot read the package"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = orvellis ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the program is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), this machine is $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
depends=$(field Depends | tr ',|' '\n' | sed 's/^ *//; s/[ (].*//')
# shellcheck source=../../scripts/setup-common.sh
. "$setup_common"
[ ${#ORVELLIS_RUNTIME_PACKAGES[@]} -gt 0 ] || fail "setup-common.sh lists no packages the program runs with"
for p in "${ORVELLIS_RUNTIME_PACKAGES[@]}" libc6 libqt6widgets6; do
  grep -qx -- "$p" <<<"$depends" || fail "Depends does not name $p: $(field Depends)"
done
echo "Depends: $(field Depends)"

# Unpacked into a root of its own: the links on the PATH are relative, so
# they lead into the program folder inside that root.
root="$scratch/root"
dpkg -x "$deb" "$root" || fail "dpkg -x could not unpack the package"
for p in orvellis orvellis-convert jpeg2swf; do
  link="$root/usr/bin/$p"
  [ -L "$link" ] || fail "/usr/bin/$p is not a link"
  case $(readlink "$link") in /*) fail "/usr/bin/$p leads to an absolute path: $(readlink "$link")" ;; esac
  [ -x "$link" ] || fail "/usr/bin/$p leads nowhere: $(readlink "$link")"
  [ -s "$root/usr/share/man/man1/$p.1.gz" ] || fail "no manual page $p.1.gz"
done
gzip -dc "$root/usr/share/man/man1/orvellis-convert.1.gz" | grep -q -- '--keep-warm' ||
  fail "orvellis-convert's manual page is not made from its --help"
program=$(dirname "$(readlink -f "$root/usr/bin/orvellis")")
case $program in "$root"/usr/lib/*) ;; *) fail "program folder outside /usr/lib: ${program#"$root"}" ;; esac
for f in orvellis-convert orvellis-renderer orvellis-service jpeg2swf HAND-M.CUR drag.ico; do
  [ -f "$program/$f" ] || fail "no $f in the program folder ${program#"$root"}"
done
for f in "$build"/bin/Samples/* "$build"/bin/ruffle/*; do
  [ -e "$f" ] || continue
  relative=${f#"$build/bin/"}
  cmp -s "$f" "$program/$relative" || fail "$relative differs from the build's or is missing in the package"
done
[ -f "$build/bin/ruffle/ruffle.js" ] || echo "This build has no web player (no npm): ruffle/ not checked"
for f in usr/share/applications/orvellis.desktop usr/share/icons/hicolor/256x256/apps/orvellis.png \
  usr/share/icons/hicolor/32x32/apps/orvellis.png usr/share/doc/orvellis/copyright; do
  [ -s "$root/$f" ] || fail "no /$f"
done

# The installed command line, from the unpacked root.
convert="$root/usr/bin/orvellis-convert"
"$convert" --version >"$scratch/version" 2>&1 || fail "orvellis-convert --version: $(cat "$scratch/version")"
grep -qF -- "$version" "$scratch/version" || fail "orvellis-convert --version says: $(cat "$scratch/version")"

# One installed sample into a movie, LibreOffice ending with the call.
sample=$(find "$program/Samples" -name '*.pptx' | sort | head -n 1)
[ -n "$sample" ] || fail "no .pptx among the installed samples"
mkdir "$scratch/movies"
if ! (cd "$scratch" && "$convert" --keep-warm 0 -d 2 -o "$scratch/movies" "$sample") >"$scratch/convert.log" 2>&1; then
  cat "$scratch/convert.log" >&2
  fail "the installed orvellis-convert could not convert $(basename "$sample")"
fi
movie="$scratch/movies/$(basename "${sample%.*}").swf"
[ -s "$movie" ] || fail "no movie $(basename "$movie"); made: $(ls "$scratch/movies")"
case $(head -c 3 "$movie") in FWS | CWS) ;; *) fail "$(basename "$movie") does not begin with FWS or CWS" ;; esac
echo "Converted $(basename "$sample") with the installed program: $(stat -c %s "$movie") bytes"
# Nothing of the package goes on running after the call (no renderer, no
# service kept warm); a second is allowed for the ends to be reaped.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  left=()
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case $exe in "$root"/*) left+=("${p#/proc/} ${exe#"$root"}") ;; esac
  done
  [ ${#left[@]} -eq 0 ] && break
  sleep 0.1
done
[ ${#left[@]} -eq 0 ] || fail "still running after the call: ${left[*]}"

# Debian's checks. Errors fail; the warnings are listed.
status=0
lintian "$deb" >"$scratch/lintian" 2>&1 || status=$?
grep '^W: ' "$scratch/lintian" || true
if grep -q '^E: ' "$scratch/lintian"; then
  grep '^E: ' "$scratch/lintian" >&2
  fail "lintian finds errors in the package"
fi
if [ $status -ne 0 ]; then
  cat "$scratch/lintian" >&2
  fail "lintian could not check the package (exit status $status)"
fi
echo "lintian: no errors"
