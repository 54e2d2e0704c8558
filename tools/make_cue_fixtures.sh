#!/usr/bin/env bash
# Remakes the small recordings the cue analysis tests run on (tests/fixtures/sound). They are
# committed so the tests' score margins do not move with espeak-ng, SoX or FFmpeg versions;
# only remaking them needs those three programs (none of them is a build dependency).
#   bash tools/make_cue_fixtures.sh
set -euo pipefail

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/sound"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The cue words the tests use as a family's samples: en-us, speed 175, 22,050 Hz, 16-bit.
words=("chorus" "verse two" "all in" "bridge" "drums in" "key change up")
for w in "${words[@]}"; do
  espeak-ng -v en-us -s 175 -w "$out/word-${w// /-}.wav" "$w"
done

# A 12-second guide at 16 kHz: the script's four cues at about 1.0, 4.0, 6.9 and 9.8 s, a
# 1.5 kHz click every half second at 3 % of the speech's peak, and white noise of sigma ~0.003.
guide() { # voice, output
  local voice="$1" target="$2"
  local script=("chorus" "verse two" "all in" "bridge")
  local starts=(1.0 4.0 6.9 9.8)
  local parts=()
  for i in 0 1 2 3; do
    espeak-ng -v "$voice" -s 160 -w "$work/s$i.wav" "${script[$i]}"
    # espeak leads with a little silence of its own; the pad places the file, not the word.
    sox "$work/s$i.wav" -r 16000 "$work/p$i.wav" pad "${starts[$i]}" 0
    parts+=("$work/p$i.wav")
  done
  sox -m "${parts[@]}" -r 16000 -b 16 "$work/speech.wav"
  local peak
  peak=$(sox "$work/speech.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  local click_level noise_level
  click_level=$(awk -v p="$peak" 'BEGIN { printf "%.6f", 0.03 * p }')
  # SoX's white noise is uniform in [-1, 1] (sigma 1/sqrt(3)): scaled to sigma 0.003.
  noise_level=$(awk 'BEGIN { printf "%.6f", 0.003 * sqrt(3) }')
  sox -n -r 16000 -b 16 -c 1 "$work/tick.wav" synth 0.01 sine 1500 pad 0 0.49 vol "$click_level"
  sox "$work/tick.wav" "$work/ticks.wav" repeat 23
  sox -R -n -r 16000 -b 16 -c 1 "$work/noise.wav" synth 12 whitenoise vol "$noise_level"
  sox -m -v 1 "$work/speech.wav" -v 1 "$work/ticks.wav" -v 1 "$work/noise.wav" -r 16000 -b 16 -c 1 "$target" trim 0 12
}
guide en-us "$out/guideA.wav"
guide en-us+f3 "$out/guideB.wav"

# The same guide A as AAC in an m4a, as a download's stem may come.
ffmpeg -loglevel error -y -i "$out/guideA.wav" -c:a aac -b:a 64k -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$out/guideA.m4a"

du -ch "$out"/*.wav "$out"/*.m4a | tail -1
