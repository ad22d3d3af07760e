# Shared by ./run, ./test and ./package: install the Debian packages that
# are missing, then configure and build one build folder. Sourced, not run.

# What the program runs with, here and installed: the Debian package
# (packaging/) depends on each of these, read from this list.
ORVELLIS_RUNTIME_PACKAGES=(
  # the presentation renderer (LibreOfficeKit opens libmergedlo.so from
  # libreoffice-core) and fonts that match the usual ones, with Chinese,
  # Japanese and Korean text and emoji drawn, not boxes (emoji in outline:
  # LibreOffice's PDF export leaves colour bitmap emoji out)
  libreoffice-impress libreoffice-core fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  fonts-dejavu-core fonts-noto-cjk fonts-symbola
  # and free stand-ins for the Windows and Mac fonts Debian lacks (the
  # renderer's own font configuration names them; URW's also bring the
  # dingbat font that configuration keeps text away from)
  fonts-urw-base35 fonts-dejavu-extra fonts-comic-neue fonts-paratype fonts-open-sans
  fonts-ebgaramond fonts-inconsolata
  # xdg-open, which shows the samples' folder in the file manager
  xdg-utils
)

ORVELLIS_PACKAGES=(
  # building
  cmake ninja-build g++ pkg-config help2man
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libturbojpeg0-dev libjpeg62-turbo-dev zlib1g-dev libpoppler-cpp-dev libpoppler-private-dev libreofficekit-dev libzip-dev
  libfontconfig-dev
  # running
  "${ORVELLIS_RUNTIME_PACKAGES[@]}"
  # a display for the window where there is none (xvfb-run ./run)
  xvfb xauth
  # Node's npm fetches the web player for the pages beside movies (Ruffle's
  # web build, pinned in resources/player/package-lock.json)
  nodejs
)

# What ./package needs on top, to make the Debian package.
ORVELLIS_PACKAGING_PACKAGES=(dpkg-dev file)

# What only ./test needs on top.
ORVELLIS_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev
  # the code's layout, checked by the tests (scripts/check-format)
  clang-format
  # an independent decoder for our movies, PDF tools for the benches,
  # process listings, and chattr for folders even root cannot write
  ffmpeg poppler-utils procps e2fsprogs
  # the real player in a headless Chromium, driven from Node
  # (tests/player/package-lock.json)
  chromium
  # GNU parallel, running parts of one batch (--shard) as the README shows
  parallel
  # Slurm (slurmctld, slurmd, sbatch) and MUNGE (munged), for the README's
  # Slurm array on a one-node cluster the test starts in its own folder.
  # Installing them starts no Slurm daemon (its services wait for an
  # /etc/slurm/slurm.conf); under systemd a system munged starts, which the
  # test does not use.
  slurm-wlm munge
  # the compiler's cache: a later ./test compiles only what changed
  ccache
  # the Debian package's test: cpack's dependency list (dpkg-shlibdeps, and
  # file to find the programs), and Debian's own checks of a package
  "${ORVELLIS_PACKAGING_PACKAGES[@]}" lintian
)

orvellis_install_missing() {
  local missing=()
  local p
  for p in "${ORVELLIS_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && command -v npm >/dev/null 2>&1 && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Missing packages and no root rights: ${missing[*]}" >&2; return 1
    fi
  fi
  # Another apt run (unattended upgrades, a second copy of this script) may
  # hold the lock for a while.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq &&
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends "${missing[@]}" || return 1
  # Node from NodeSource brings npm; Debian's own Node needs Debian's npm
  # (which the NodeSource one refuses beside it).
  command -v npm >/dev/null 2>&1 ||
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends npm
}

# orvellis_compiler_cache: fills ORVELLIS_COMPILER_CACHE with the cmake
# options that put ccache in front of the compiler, where it is installed.
# A fresh clone into the same folder finds what an earlier one compiled
# (a clone elsewhere only some of it: the build names its own folders in
# the code); the precompiled headers are cached too (ccache needs the
# sloppiness for them).
ORVELLIS_COMPILER_CACHE=()
orvellis_compiler_cache() {
  ORVELLIS_COMPILER_CACHE=()
  command -v ccache >/dev/null 2>&1 || return 0
  ORVELLIS_COMPILER_CACHE=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$ORVELLIS_ROOT" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
}

# orvellis_build BUILD_DIR [cmake options...]
orvellis_build() {
  local dir=$1
  shift
  cmake -S "$ORVELLIS_ROOT" -B "$dir" -G Ninja "$@" >/dev/null &&
  cmake --build "$dir" -j2
}
