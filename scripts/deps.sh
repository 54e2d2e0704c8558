#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  # A faster linker (the build uses it when present).
  lld
  qt6-base-dev qt6-svg-dev libpugixml-dev zlib1g-dev libdeflate-dev fonts-noto-color-emoji
  libarchive-dev libsndfile1-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libfftw3-dev libsoxr-dev espeak-ng
  libqpdf-dev qt6-pdf-dev
  # Preview playback on the default output (QAudioSink).
  qt6-multimedia-dev
  # Pitch shifting of a transposed song in the junction preview.
  librubberband-dev
  libgtest-dev libgmock-dev
  # Runs the tests of the bridge script that goes inside Live.
  python3
  # An independent OSC implementation the live tests check the codec against (tests only).
  liblo-dev
  # pdftotext, where the chart tests check the scanner's word positions (tests only).
  poppler-utils
  # A virtual X server and XTest, where the drag tests move the real pointer (tests only).
  xvfb xauth libxtst-dev
  # The clang build, the fuzz targets (libFuzzer) and the sanitizer runtimes.
  clang libclang-rt-14-dev
)
# Speech recognition of guides, only for a build that asks for it
# (TRESSOM_CMAKE_OPTIONS="-DTRESSOM_WITH_POCKETSPHINX=ON").
if [[ "${TRESSOM_CMAKE_OPTIONS:-}" == *TRESSOM_WITH_POCKETSPHINX=ON* ]]; then
  PACKAGES+=(libpocketsphinx-dev pocketsphinx-en-us)
fi
# The printers of the chart corpus, only when it is printed again (tools/chart_corpus/make.sh):
# the tests read the committed PDFs.
if [ "${1:-}" = "--chart-corpus" ]; then
  PACKAGES+=(ghostscript enscript groff fonts-dejavu-core fonts-liberation2 chromium wkhtmltopdf
    libreoffice-writer-nogui python3-reportlab texlive-latex-base)
fi

# One query for all of them: the run command's start pays this on every launch.
declare -A installed=()
while read -r name state; do
  [ "$state" = "ii" ] && installed["${name%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# Several builds may install at once: wait for the package lock instead of failing.
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
