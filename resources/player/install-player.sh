#!/bin/sh
# Puts the web player that pages play movies with into PLAYER_FOLDER: the
# package at the version and checksum in package-lock.json, fetched from the
# npm registry into WORK_FOLDER once and not again while the lock file stays
# the same. Only what a browser loads is kept (the script, its chunks, the
# WebAssembly) and the licences it comes under.
#   install-player.sh SOURCE_FOLDER WORK_FOLDER PLAYER_FOLDER
set -eu
source=$1
work=$2
player=$3
mkdir -p "$work"
if ! cmp -s "$source/package-lock.json" "$work/node_modules/.orvellis-installed-lock" 2>/dev/null; then
  cp "$source/package.json" "$source/package-lock.json" "$work/"
  # npm's cache and whatever else it keeps stay in the build tree.
  export npm_config_cache="$work/npm-cache"
  export HOME="$work/npm-home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$HOME"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$source/package-lock.json" "$work/node_modules/.orvellis-installed-lock"
fi
package="$work/node_modules/@ruffle-rs/ruffle"
[ -f "$package/ruffle.js" ] || { echo "install-player.sh: no ruffle.js in $package" >&2; exit 1; }
next="$player.new"
rm -rf "$next"
mkdir -p "$next"
for f in "$package"/ruffle.js "$package"/core.ruffle.*.js "$package"/*.wasm "$package"/LICENSE*; do
  [ -f "$f" ] && cp "$f" "$next/"
done
rm -rf "$player"
mv "$next" "$player"
