#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the engine
# needs. Idempotent and non-interactive; run as root (or with sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  # Toolchain and build
  build-essential cmake ninja-build pkg-config git ccache
  # Tests, benchmarks and fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # Core libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  # Little CMS 2: embedded colour profiles of pictures converted to sRGB
  liblcms2-dev
  # Linux backend: GLib/GTK 3 on X11, gdk-pixbuf loaders, Pango/Cairo text
  libglib2.0-dev libgtk-3-dev libgdk-pixbuf-2.0-dev libpango1.0-dev libcairo2-dev
  libx11-dev libxss-dev libxext-dev libxinerama-dev
  webp-pixbuf-loader heif-gdk-pixbuf libavif-gdk-pixbuf librsvg2-common
  fonts-dejavu-core fonts-liberation
  # Running under a virtual display, real key presses and screenshots
  xvfb xdotool imagemagick x11-utils xserver-xephyr
  # XScreenSaver itself, for the end-to-end test of the hack protocol; xset to read DPMS
  xscreensaver x11-xserver-utils
  # Windows cross builds (mingw-w64, posix threads), zlib for them, and the
  # 64-bit Wine that runs their tests (32-bit programs cannot run here)
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64
  # ... their window tests under xvfb-run, and the frame check's pixel comparison
  xauth python3
  # Reference tools the benchmarks compare against
  libvips-tools
  # Background music: our decoder library over libmpg123 and the sound server
  # (libpulse-simple), the file and URL players over GStreamer's playbin with
  # its plugins (MP3, WAV, HTTP, RTSP, libav demuxers); a PulseAudio sound
  # server with a null sink and its recorder (parec) for the end-to-end checks;
  # lame and sox to make test tones and analyse the recording; mpg123 as the
  # decoding benchmark's reference
  libmpg123-dev libpulse-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  pulseaudio pulseaudio-utils lame sox mpg123
  # News feeds: HTTP downloads (libcurl) and the XML reader (libxml2)
  libcurl4-openssl-dev libxml2-dev
  # Pictures taken from web pages: the embedded browser on Linux
  libwebkit2gtk-4.1-dev
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"

# Optional, only with --bench: outside tools that benchmarks measure against.
# The procedure-styles benchmark (bench/procedures) needs ffmpeg (its xfade filter).
for arg in "$@"; do
  if [ "$arg" = "--bench" ]; then
    $SUDO apt-get install -y -qq --no-install-recommends ffmpeg
  fi
done
