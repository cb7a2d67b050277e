#!/usr/bin/env bash
# Regenerates the application icon's PNG sizes and the Windows .ico from src/joyra-manager.svg.
# A developer's tool: the build uses the committed files and never runs this. Needs rsvg-convert (librsvg2-bin) and
# icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in rsvg-convert icotool; do
    command -v "$tool" >/dev/null || { echo "render.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
sizes=(16 24 32 48 64 128 256)
pngs=()
for size in "${sizes[@]}"; do
    png="$here/joyra-manager-$size.png"
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio --output "$png" "$here/src/joyra-manager.svg"
    pngs+=("$png")
    echo "$(basename "$png")"
done
# Windows shows the 256 px picture PNG-compressed and draws the small ones from their own images.
icotool --create --output "$here/joyra-manager.ico" --raw="$here/joyra-manager-256.png" \
    "$here/joyra-manager-16.png" "$here/joyra-manager-24.png" "$here/joyra-manager-32.png" \
    "$here/joyra-manager-48.png" "$here/joyra-manager-64.png" "$here/joyra-manager-128.png"
echo joyra-manager.ico
