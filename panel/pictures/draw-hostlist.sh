#!/usr/bin/env bash
# Draws HOSTLIST.png, the pictures of the server dialog's lists, with ImageMagick: each drawn at
# 64 x 64 and scaled to 16 x 16, side by side, in the order the lists use them:
#   0 sorted ascending, 1 sorted descending, 2 SNTP, 3 Time, 4 Daytime, 5 NIST,
#   6 query under way, 7 time received, 8 query failed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

picture() { # number, draw arguments...
  local n=$1
  shift
  convert -size 64x64 xc:none "$@" -resize 16x16 "$work/$n.png"
}
arrow='-fill #505050 -stroke none'
picture 0 $arrow -draw 'polygon 32,14 54,46 10,46'
picture 1 $arrow -draw 'polygon 10,18 54,18 32,50'
# SNTP: a clock face in blue.
picture 2 -fill '#2a63c9' -stroke '#173f86' -strokewidth 4 -draw 'circle 32,32 32,4' \
  -stroke white -strokewidth 6 -draw 'line 32,32 32,13' -draw 'line 32,32 46,40'
# Time: a stopwatch in green.
picture 3 -fill '#2f9a4a' -stroke '#1d6630' -strokewidth 4 -draw 'circle 32,36 32,10' \
  -fill '#1d6630' -stroke none -draw 'rectangle 27,2 37,10' \
  -stroke white -strokewidth 6 -draw 'line 32,36 32,19'
# Daytime: a sun in orange.
picture 4 -stroke '#e08a12' -strokewidth 5 -draw 'line 32,2 32,62' -draw 'line 2,32 62,32' \
  -draw 'line 11,11 53,53' -draw 'line 11,53 53,11' \
  -fill '#f5b333' -stroke '#c8700b' -strokewidth 3 -draw 'circle 32,32 32,16'
# NIST: a star in purple.
picture 5 -fill '#7b3fa8' -stroke '#52236f' -strokewidth 3 \
  -draw 'polygon 32,3 40,24 62,24 44,38 51,60 32,47 13,60 20,38 2,24 24,24'
# Under way: an hourglass in yellow.
picture 6 -fill '#d9b21b' -stroke '#8a6f08' -strokewidth 3 \
  -draw 'polygon 12,4 52,4 52,10 36,32 52,54 52,60 12,60 12,54 28,32 12,10'
# Time received: a green check mark.
picture 7 -fill none -stroke '#1a9a24' -strokewidth 12 -draw 'stroke-linejoin round stroke-linecap round polyline 8,34 26,52 56,14'
# Failed: a red cross.
picture 8 -fill none -stroke '#d21f1f' -strokewidth 12 -draw 'stroke-linecap round line 14,14 50,50' -draw 'stroke-linecap round line 50,14 14,50'

convert "$work"/{0..8}.png +append -depth 8 -define png:exclude-chunks=date,time HOSTLIST.png
