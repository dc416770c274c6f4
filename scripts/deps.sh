#!/usr/bin/env bash
# Installs with apt-get whatever Quillane needs that the machine lacks.
# Usage: scripts/deps.sh [build|test|screenshots]   (test adds the outside
# validators; screenshots the virtual display and the PNG optimiser of
# scripts/screenshots.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-build}

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # A fast linker for the large test programs.
  mold
  zlib1g-dev libbrotli-dev libjpeg62-turbo-dev libssl-dev
  nlohmann-json3-dev libpugixml-dev
  libpng-dev libtiff-dev libgif-dev
  # Whole-buffer inflating of PNG pages.
  libdeflate-dev
  libcurl4-openssl-dev
  # The engine's drawing canvas (glyph rasters, off-screen glyph drawing).
  libcairo2-dev
  # SVG colour glyphs drawn onto that canvas.
  librsvg2-dev
  # The Unicode data files the build embeds (/usr/share/unicode).
  unicode-data
  # Qt 6 Widgets: the user interface and the translation system's widget layer.
  qt6-base-dev
  # The application's font (without one a bare machine shows no text).
  fonts-dejavu-core
  # Scanners (SANE); its libsane1 carries the "test" backend the tests use.
  libsane-dev
  # Installed fonts: which files fontconfig knows, and fc-cache after an install.
  libfontconfig-dev fontconfig
  # ttfautohint: the program hints the TrueType fonts it saves by running it.
  ttfautohint
)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libgmock-dev libxml2-utils fonts-liberation2 python3-fonttools)
  # The round-trip checker flattens outlines and finds the nearest points.
  packages+=(python3-numpy python3-scipy)
  # ... and reads exports as FreeType does (metrics, hinted bitmaps) through
  # its Python binding.
  packages+=(python3-freetype)
  # A variable font (gvar with shared tuples and shared and private point
  # numbers) that the variation tests read, rebuild and compare.
  packages+=(fonts-inter-variable)
  # Amiri: an Arabic font with positional forms, against which the shaping
  # tests compare their joining decisions with hb-shape's.
  packages+=(fonts-hosny-amiri)
  # The full Adobe glyph list, a source of the standard Macintosh glyph names
  # that the tests check the built-in table against.
  packages+=(aglfn)
  # FreeType is the reference rasteriser and box calculator of the tests (never
  # linked into the program); potrace, as a program and as libpotrace, is the
  # reference tracer of the tracing benchmark (a measuring tool only).
  packages+=(libfreetype-dev potrace libpotrace-dev libbenchmark-dev)
  # libharfbuzz is the peer of the shaping benchmark (a measuring tool only,
  # never linked into the program).
  packages+=(libharfbuzz-dev)
  # Outside validators of fonts we write and read, time-zone data for the
  # local-time conversions, and a virtual display for window screenshots.
  packages+=(opentype-sanitizer libharfbuzz-bin woff2 poppler-utils xvfb xauth tzdata)
  # Window properties of the real-window tests under xvfb-run (xprop, xwininfo).
  packages+=(x11-utils)
  # A window manager that frames the real-window tests' windows (title bar,
  # frame extents), and wmctrl, which asks it to close a window as its close button does.
  packages+=(openbox wmctrl)
  # glibc's charmaps, against which the built-in code-page lists are checked,
  # and Noto Sans, one of the fonts whose OS/2 ranges are recomputed.
  packages+=(locales fonts-noto-core)
  # free(1), against which the memory figures of the system information are checked.
  packages+=(procps)
  # Humor Sans, handwriting-like outlines without kerning of their own, which
  # the optical kerning test kerns with the real engine.
  packages+=(fonts-humor-sans)
  # OpenType fonts with CFF outlines (FreeFont) that the CFF reader is
  # checked against, glyph by glyph.
  packages+=(fonts-freefont-otf)
  # The DejaVu Oblique, Condensed and math faces: style bits, and tables kept
  # as bytes that name glyphs, through the export round trip.
  packages+=(fonts-dejavu-extra)
  # Linux Libertine and Biolinum: ligature sets listing two ligatures of the
  # same components (fractions), which an export must shape as the source.
  packages+=(fonts-linuxlibertine)
  # Monospaced fonts readers classify by more than their advances, through
  # the export round trip: Liberation 1.x (Mono maps control codes in its Mac
  # subtable only) and the URW base 35 (Nimbus Mono PS: fixed pitch with a
  # PANOSE family of 0).
  packages+=(fonts-liberation fonts-urw-base35)
  # Roboto: a glyph placed turned by 180 degrees whose glyph the import
  # moves (its side bearing is not its box's), which must stay in place.
  packages+=(fonts-roboto-unhinted)
fi
if [ "$mode" = screenshots ]; then
  # The window manager that frames the dialogs (and xprop, to wait for it),
  # and the only fonts the pictures are drawn with: DejaVu, Liberation,
  # Humor Sans (the step labels) and Comic Neue (the handwriting of the
  # walk-through's page, small letters of its own).
  packages+=(xvfb xauth optipng openbox x11-utils fonts-liberation2 fonts-humor-sans fonts-comic-neue)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Source Sans 3 VF (CFF2 outlines, fvar, avar, HVAR, MVAR) for the CFF2
# reader's tests, fetched with npm into the git-ignored .cache folder.
if [ "$mode" = test ] && [ ! -f "$here/../.cache/source-sans/package/VF/SourceSans3VF-Upright.otf" ]; then
  if ! command -v npm >/dev/null; then missing+=(npm); fi
fi
fetch_source_sans() {
  [ "$mode" = test ] || return 0
  local dir="$here/../.cache/source-sans"
  [ -f "$dir/package/VF/SourceSans3VF-Upright.otf" ] && return 0
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent source-sans@3.52.0 >/dev/null && tar -xzf source-sans-3.52.0.tgz)
}
[ ${#missing[@]} -eq 0 ] && { fetch_source_sans; exit 0; }

sudo=
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi

# Another apt or dpkg run (on a fresh machine often the unattended upgrades)
# may hold the package manager's locks. apt-get waits for them itself (up to
# QUILLANE_APT_LOCK_TIMEOUT seconds, 600 by default) instead of failing at once;
# before each call we say that we are waiting and for whom, since apt-get -qq
# waits without a word.
lock_timeout=${QUILLANE_APT_LOCK_TIMEOUT:-600}
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
# Prints the process ids holding any of the locks (fcntl or flock locks, read
# from /proc/locks, which needs no privileges); prints nothing when all are free.
apt_lock_holders() {
  local ids=() lock major minor inode
  for lock in "${apt_locks[@]}"; do
    [ -e "$lock" ] || continue
    # As /proc/locks names a file: major:minor in hex, then the inode.
    read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$lock")
    ids+=("$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")")
  done
  [ ${#ids[@]} -gt 0 ] || return 0
  awk -v ids="${ids[*]}" 'BEGIN { n = split(ids, list, " "); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    { if ($2 == "->") { pid = $6; dev = $7 } else { pid = $5; dev = $6 }
      if (dev in want) print pid }' /proc/locks | sort -u
}
wait_for_apt_locks() {
  local waited=0 holders
  holders=$(apt_lock_holders)
  [ -n "$holders" ] || return 0
  local who
  who=$(for pid in $holders; do printf '%s (%s) ' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo '?')"; done)
  echo "Waiting for the package manager: another apt or dpkg run holds its lock (process ${who% }); up to ${lock_timeout} s."
  while [ -n "$(apt_lock_holders)" ]; do
    if [ "$waited" -ge "$lock_timeout" ]; then
      echo "The package manager is still locked after ${lock_timeout} s; try again when the other run has finished." >&2
      exit 1
    fi
    sleep 5
    waited=$((waited + 5))
    if [ $((waited % 30)) -eq 0 ]; then echo "  still waiting for the package manager lock (${waited} s)"; fi
  done
  echo "The package manager lock is free again."
}
apt_get() {
  wait_for_apt_locks
  $sudo apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@"
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fetch_source_sans
