#!/bin/sh
# Installs the player and its driver at the versions in package-lock.json into
# FOLDER/node_modules, unless that lock is what is installed there already:
# once installed, nothing is fetched again.
#   install-modules.sh SOURCE_FOLDER FOLDER
set -eu
source=$1
folder=$2
mkdir -p "$folder"
if cmp -s "$source/package-lock.json" "$folder/node_modules/.orvellis-installed-lock" 2>/dev/null; then
  exit 0
fi
cp "$source/package.json" "$source/package-lock.json" "$folder/"
cd "$folder"
# npm's cache and whatever else it keeps stay in the build tree.
export npm_config_cache="$folder/npm-cache"
export HOME="$folder/npm-home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.orvellis-installed-lock
