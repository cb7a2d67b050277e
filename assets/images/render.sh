#!/usr/bin/env bash
# Regenerates every device picture PNG (1x at 96 px, @2x at 192 px) from its SVG source in src/.
# A developer's tool: the build uses the committed PNGs and never runs this. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v rsvg-convert >/dev/null || { echo "render.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for svg in "$here"/src/*.svg; do
    name=$(basename "$svg" .svg)
    rsvg-convert --width 96 --height 96 --keep-aspect-ratio --output "$here/$name.png" "$svg"
    rsvg-convert --width 192 --height 192 --keep-aspect-ratio --output "$here/$name@2x.png" "$svg"
    echo "$name.png $name@2x.png"
done
