#!/usr/bin/env bash
# Runs kit-gallery's section "about" in a virtual X server (dark) and saves
# <out>/kit-about-dialog.png; the card (the raised colour #1D202A across the
# screen's middle row) must be centred within 2 points.
set -euo pipefail
source "$(dirname "$0")/capture_gallery.sh"
png="$out/kit-about-dialog.png"
capture_gallery kit-about-dialog --appearance dark --section about
expect_not_blank "$png"
expect_card_centred "about screenshot" "$png"
echo "about screenshot: $png"
