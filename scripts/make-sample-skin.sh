#!/usr/bin/env bash
# Draws the sample disc's skin into samples/disc/Skin with ImageMagick: the 632x453 window
# background (PNG), the contact tab's own background (JPEG) and one title picture per tab (PNG, and
# one BMP so the bitmap loader is used too). The pictures are committed; run this again after
# changing the look. Output is byte-for-byte repeatable (no dates in the files).
# Usage: bash scripts/make-sample-skin.sh [output folder]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${1:-$ROOT/samples/disc/Skin}
FONT_DIR=/usr/share/fonts/truetype/liberation
BOLD=$FONT_DIR/LiberationSans-Bold.ttf
[[ -f $BOLD ]] || { echo "make-sample-skin: $BOLD missing (Debian package fonts-liberation)" >&2; exit 1; }
command -v convert >/dev/null || { echo "make-sample-skin: ImageMagick's convert is missing" >&2; exit 1; }
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

W=632
H=453
# Palette: deep blue page, orange accent, light item panel.
NIGHT='#07111f'
DEEP='#0b1e3a'
BLUE='#1b4a7d'
ACCENT='#f0a030'
PANEL_LIGHT='rgba(232,238,246,0.94)'
PANEL_DARK='rgba(0,8,20,0.42)'
EDGE='rgba(255,255,255,0.28)'

# No timestamps or comments, so an unchanged look gives unchanged files.
save_png() { # <input> <output>
    convert "$1" -alpha off -strip -define png:exclude-chunks=date,time "PNG24:$2"
}

# The page every background shares: a diagonal gradient, the tab strip, the
# header band with its accent line and the maker's word mark, and the footer band.
page() { # <output>
    convert -size ${W}x${H} xc:"$DEEP" \
        -sparse-color Barycentric "0,$H $BLUE $((W - 1)),$H $DEEP $((W - 1)),0 #143a6a" \
        -fill "$NIGHT" -draw "rectangle 0,0 $((W - 1)),29" \
        -fill '#2e6db3' -draw "rectangle 0,30 $((W - 1)),30" \
        \( -size ${W}x60 gradient:'#0f2d55'-'#163e70' -rotate -90 -resize ${W}x60! \) \
        -geometry +0+31 -compose over -composite \
        -fill "$ACCENT" -draw "rectangle 0,91 $((W - 1)),92" \
        -fill 'rgba(255,255,255,0.85)' -draw "polygon 430,44 448,44 438,61 448,78 430,78 420,61" \
        -fill "$ACCENT" -draw "polygon 450,52 460,52 454,61 460,70 450,70 445,61" \
        -font "$BOLD" -pointsize 26 -kerning 4 -fill 'rgba(255,255,255,0.9)' \
        -annotate +470+72 'KORVEL' \
        -fill 'rgba(7,17,31,0.78)' -draw "rectangle 0,388 $((W - 1)),$((H - 1))" \
        -fill '#2e6db3' -draw "rectangle 0,388 $((W - 1)),388" \
        "$1"
}

# The tab backgrounds: a dark description panel on the left, the light item panel on the right
# with faint row lines under the ten slots and a groove where the scroll bar's track shows through.
page "$TMP/page.png"
rows=""
for i in $(seq 1 9); do
    y=$((110 + 26 * i - 2))
    rows+=" line 310,$y 588,$y"
done
convert "$TMP/page.png" \
    -fill "$PANEL_DARK" -stroke "$EDGE" -strokewidth 1 -draw "roundrectangle 14,104 290,380 8,8" \
    -fill "$PANEL_LIGHT" -stroke '#9fb6d3' -draw "roundrectangle 300,104 620,380 8,8" \
    -stroke 'rgba(27,74,125,0.18)' -draw "$rows" \
    -stroke none -fill 'rgba(27,74,125,0.16)' -draw "roundrectangle 596,108 614,374 6,6" \
    "$TMP/main.png"
save_png "$TMP/main.png" "$OUT/Background.png"

# The contact tab: one wide panel with a band of rings on its right, where no label goes.
convert "$TMP/page.png" \
    -fill "$PANEL_DARK" -stroke "$EDGE" -strokewidth 1 -draw "roundrectangle 14,104 620,380 8,8" \
    -fill none -stroke 'rgba(240,160,48,0.55)' -strokewidth 3 -draw "circle 500,242 560,242" \
    -stroke 'rgba(255,255,255,0.22)' -strokewidth 2 -draw "circle 500,242 582,242" \
    -stroke 'rgba(255,255,255,0.12)' -draw "circle 500,242 604,242" \
    -stroke none -fill "$ACCENT" -draw "circle 500,242 512,242" \
    -alpha off "$TMP/contact.png"
convert "$TMP/contact.png" -strip -quality 90 -sampling-factor 2x2 "$OUT/Contact.jpg"

# Tab title pictures: a rounded button with the caption; the tab draws it scaled into its rectangle.
title() { # <caption> <output> <top colour> <bottom colour>
    convert -size 104x26 xc:"$NIGHT" \
        \( -size 104x26 gradient:"$3"-"$4" \) \
        \( -size 104x26 xc:black -fill white -draw "roundrectangle 1,1 102,24 6,6" \) -composite \
        -fill none -stroke '#5d8fd0' -draw "roundrectangle 1,1 102,24 6,6" \
        -stroke none -font "$BOLD" -pointsize 12 -fill white -gravity center -annotate +0+0 "$1" \
        "$TMP/title.png"
    case $2 in
    *.bmp) convert "$TMP/title.png" -alpha off -type TrueColor "BMP3:$2" ;;
    *) save_png "$TMP/title.png" "$2" ;;
    esac
}
title "Drivers" "$OUT/TabDrivers.png" '#2a65a8' '#123a66'
title "Utilities" "$OUT/TabUtilities.png" '#2a65a8' '#123a66'
title "Manuals" "$OUT/TabManuals.bmp" '#2a65a8' '#123a66'
title "Tools" "$OUT/TabTools.png" '#2a65a8' '#123a66'
title "Install All" "$OUT/TabInstallAll.png" '#f3b04a' '#b86d0d'
title "Contact" "$OUT/TabContact.png" '#2a65a8' '#123a66'

# The install-all selection window (630x450 client): header band with the word mark, the light
# item panel on the left, the description panel's place on the right, the footer band with plates
# under the OK and Cancel buttons.
SW=630
SH=450
convert -size ${SW}x${SH} xc:"$DEEP" \
    -sparse-color Barycentric "0,$SH $BLUE $((SW - 1)),$SH $DEEP $((SW - 1)),0 #143a6a" \
    \( -size ${SW}x76 gradient:'#0f2d55'-'#163e70' -rotate -90 -resize ${SW}x76! \) \
    -geometry +0+0 -compose over -composite \
    -fill "$ACCENT" -draw "rectangle 0,76 $((SW - 1)),77" \
    -fill 'rgba(255,255,255,0.85)' -draw "polygon 430,20 448,20 438,37 448,54 430,54 420,37" \
    -fill "$ACCENT" -draw "polygon 450,28 460,28 454,37 460,46 450,46 445,37" \
    -font "$BOLD" -pointsize 26 -kerning 4 -fill 'rgba(255,255,255,0.9)' -annotate +470+48 'KORVEL' \
    -font "$BOLD" -pointsize 20 -kerning 0 -fill white -annotate +20+46 'Install All' \
    -fill "$PANEL_LIGHT" -stroke '#9fb6d3' -strokewidth 1 -draw "roundrectangle 12,106 334,374 8,8" \
    -stroke "$EDGE" -fill "$PANEL_DARK" -draw "roundrectangle 342,84 618,374 8,8" \
    -stroke none -fill 'rgba(7,17,31,0.78)' -draw "rectangle 0,384 $((SW - 1)),$((SH - 1))" \
    -fill '#2e6db3' -draw "rectangle 0,384 $((SW - 1)),384" \
    -fill "$PANEL_LIGHT" -stroke '#9fb6d3' -draw "roundrectangle 436,404 512,430 6,6" \
    -draw "roundrectangle 526,404 602,430 6,6" \
    -alpha off "$TMP/select.png"
save_png "$TMP/select.png" "$OUT/SelectBackground.png"

# The row pictures, 16x16 on magenta (the transparent colour), without smoothing so that no edge
# pixel is half magenta: a ticked and an empty box, and the folded (+) and unfolded (-) group sign.
row_picture() { # <output> <draw...>
    local out=$1
    shift
    convert -size 16x16 xc:'#ff00ff' +antialias -fill white -stroke '#1b4a7d' -strokewidth 1 \
        -draw "rectangle 1,1 14,14" "$@" -alpha off -type TrueColor "BMP3:$out"
}
row_picture "$OUT/Check.bmp" -stroke "$ACCENT" -strokewidth 2 -draw "polyline 4,8 7,11 12,4"
row_picture "$OUT/UnCheck.bmp"
row_picture "$OUT/Expand.bmp" -stroke '#1b4a7d' -strokewidth 2 -draw "line 4,8 11,8"
row_picture "$OUT/UnExpand.bmp" -stroke '#1b4a7d' -strokewidth 2 -draw "line 4,8 11,8" -draw "line 8,4 8,11"
echo "make-sample-skin: pictures in $OUT"
