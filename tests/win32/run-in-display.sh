#!/bin/sh
# Runs one Windows test program under wine, inside the X server that xvfb-run started for
# it, in a wine prefix of its own (made on first use). All wine programs of one prefix share
# one desktop process, which keeps the display of whichever program started it: the other
# Windows tests run without a display in the shared prefix, so the window tests cannot use
# it. Every wine process of this prefix is ended before the X server goes.
#
#   run-in-display.sh PREFIX WINE WINESERVER PROGRAM [ARGUMENTS...]
set -u
prefix=$1 wine=$2 wineserver=$3
shift 3
export WINEPREFIX="$prefix"
"$wine" "$@"
status=$?
"$wineserver" -k 2>/dev/null
exit $status
