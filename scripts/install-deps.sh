#!/usr/bin/env bash
# Installs the Debian packages a task needs. Idempotent and non-interactive;
# run as root (or it calls sudo for the installation itself).
#   scripts/install-deps.sh            building the engine and saverkit, and playing the demo
#   scripts/install-deps.sh --tests    ... and what the test suite needs (scripts/test.sh runs this)
#   scripts/install-deps.sh --windows  ... and the Windows cross builds with Wine for their tests
#   scripts/install-deps.sh --bench    ... and the outside tools some benchmarks measure against
#   scripts/install-deps.sh --all      everything (continuous integration)
#   scripts/install-deps.sh --list [SET...]   only print the packages of the sets (demo, tests, windows, bench)
# When every package is installed already, apt is not run at all. When another
# apt or dpkg runs (a fresh machine runs unattended upgrades at boot), it waits
# for it instead of failing.
set -euo pipefail

# Building the engine and saverkit, and playing the demo.
DEMO_PACKAGES=(
  # Toolchain and build
  build-essential cmake ninja-build pkg-config
  # Core libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  # Little CMS 2: embedded colour profiles of pictures converted to sRGB
  liblcms2-dev
  # Linux backend: GLib/GTK 3 on X11, gdk-pixbuf loaders, Pango/Cairo text
  libglib2.0-dev libgtk-3-dev libgdk-pixbuf-2.0-dev libpango1.0-dev libcairo2-dev
  libx11-dev libxss-dev libxext-dev libxinerama-dev
  webp-pixbuf-loader heif-gdk-pixbuf libavif-gdk-pixbuf librsvg2-common
  fonts-dejavu-core fonts-liberation
  # Background music: our decoder library over libmpg123 and the sound server
  # (libpulse-simple), the file and URL players over GStreamer's playbin
  libmpg123-dev libpulse-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # News feeds: HTTP downloads (libcurl) and the XML reader (libxml2)
  libcurl4-openssl-dev libxml2-dev
  # Pictures taken from web pages: the embedded browser on Linux
  libwebkit2gtk-4.1-dev
  # The demo draws its pictures with ImageMagick
  imagemagick
  # Wayland: the idle-inhibit protocol's description and its code generator
  # for the show's idle inhibit
  wayland-protocols libwayland-bin
)

# The test suite (scripts/test.sh), on top of the above.
TEST_PACKAGES=(
  # The compiler cache and git of a working copy
  git ccache
  # Tests, benchmarks and fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # Running under a virtual display, real key presses and screenshots
  xvfb xdotool x11-utils xserver-xephyr
  # ... window tests under xvfb-run, and the frame check's pixel comparison
  xauth python3
  # XScreenSaver itself, for the end-to-end test of the hack protocol; xset to read DPMS
  xscreensaver x11-xserver-utils
  # Reference tools the benchmarks compare against
  libvips-tools
  # Music checks: more of GStreamer's plugins (MP3, HTTP, RTSP, libav demuxers),
  # a PulseAudio sound server with a null sink and its recorder (parec); lame
  # and sox make test tones and analyse the recording; mpg123 is the decoding
  # benchmark's reference
  gstreamer1.0-plugins-bad gstreamer1.0-libav pulseaudio pulseaudio-utils lame sox mpg123
  # Authenticode signing of a finished Windows saver (its end-to-end check;
  # openssl makes the test certificate)
  osslsigncode openssl
  # Wayland end-to-end test: weston's headless and nested (X11) compositors;
  # sway and swayidle for the idle inhibit
  weston sway swayidle
  # The package test: lintian, and xmllint for XScreenSaver's description
  lintian libxml2-utils
  # Further packages that tests need go here, each on a line of its own with
  # a comment saying what it is for.
)

# Windows cross builds (mingw-w64, posix threads), zlib for them, and the
# 64-bit Wine that runs their tests (32-bit programs cannot run here).
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64
)

# Outside tools that benchmarks measure against: the procedure-styles
# benchmark (bench/procedures) needs ffmpeg (its xfade filter).
BENCH_PACKAGES=(
  ffmpeg
  # The start-up benchmark (bench/startup) runs the image viewer feh beside the engine.
  feh
)

packages_of() {  # packages_of SET: the packages of one set, one a line
  case "$1" in
    demo) printf '%s\n' "${DEMO_PACKAGES[@]}" ;;
    tests) printf '%s\n' "${TEST_PACKAGES[@]}" ;;
    windows) printf '%s\n' "${WINDOWS_PACKAGES[@]}" ;;
    bench) printf '%s\n' "${BENCH_PACKAGES[@]}" ;;
    *) echo "install-deps.sh: no package set '$1' (demo, tests, windows, bench)" >&2; return 2 ;;
  esac
}

sets=(demo)
if [ "${1:-}" = --list ]; then
  shift
  [ $# -gt 0 ] || set -- demo tests windows bench
  for set in "$@"; do packages_of "$set"; done
  exit 0
fi
for arg in "$@"; do
  case "$arg" in
    --tests) sets+=(tests) ;;
    --windows) sets+=(windows) ;;
    --bench) sets+=(bench) ;;
    --all) sets+=(tests windows bench) ;;
    *) echo "usage: scripts/install-deps.sh [--tests] [--windows] [--bench] [--all] | --list [SET...]" >&2; exit 2 ;;
  esac
done
wanted=()
for set in "${sets[@]}"; do mapfile -t -O "${#wanted[@]}" wanted < <(packages_of "$set"); done

# Nothing to do when everything is there (also for a user without sudo).
missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps.sh: all ${#wanted[@]} packages (${sets[*]}) are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt_get ARGS...: apt-get that waits while another apt or dpkg holds the
# package manager's locks (up to 30 minutes), instead of failing at once.
apt_get() {
  local waited=0 out rc
  while :; do
    rc=0
    out=$($SUDO apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1) || rc=$?
    if [ $rc -eq 0 ]; then
      [ -z "$out" ] || printf '%s\n' "$out"
      return 0
    fi
    if printf '%s' "$out" | grep -q -e 'Could not get lock' -e 'Unable to acquire' -e 'Unable to lock'; then
      if [ $waited -ge 1800 ]; then
        printf '%s\n' "$out" >&2
        echo "install-deps.sh: the package manager stayed busy for 30 minutes; try again later." >&2
        return $rc
      fi
      [ $waited -gt 0 ] || echo "install-deps.sh: another apt or dpkg is running (unattended upgrades?); waiting for it ..."
      sleep "${INSTALL_DEPS_LOCK_POLL:-10}"
      waited=$((waited + ${INSTALL_DEPS_LOCK_POLL:-10}))
      continue
    fi
    printf '%s\n' "$out" >&2
    return $rc
  done
}

echo "install-deps.sh: installing ${#missing[@]} packages (${sets[*]}) ..."
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
