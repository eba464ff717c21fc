#!/usr/bin/env bash
# Installs the Debian packages Cutloom builds, runs and tests with. Idempotent: only missing packages are
# installed, and the package lists are refreshed once, only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev git
  # Qt 6 and its translations
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-svg-dev qt6-translations-l10n
  libgl-dev
  # media
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libsoundtouch-dev libglm-dev librlottie-dev
  # audio
  libpulse-dev pulseaudio pulseaudio-utils sox
  # graphics (EGL on Mesa's software renderer when no GPU is present)
  libegl-dev libegl-mesa0 libgl1-mesa-dri libgles-dev libgbm-dev mesa-utils
  # fonts and text (ICU formats the host log's localized dates)
  libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core libicu-dev
  # utilities
  libspdlog-dev libpugixml-dev libqrencode-dev locales
  # desktop: the session bus for revealing files (the tests start a private one)
  dbus-daemon
  # tests and benchmarks; the program's own test runs it on a private X server and looks at it over xcb
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils libxcb1-dev
  # pictures with EXIF orientations for the picture tests
  libimage-exiftool-perl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
