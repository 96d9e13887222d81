#!/bin/sh
# Runs plinkwell-host-report on the Linux module and, under wine, on the Windows DLL, and
# fails with the first differing lines unless the two reports are the same bytes. Exits 77
# (ctest's skip) when the Linux build is not there.
# A DLL built without its editor (EDITOR 0: the kit has no Win32 backend yet) is compared
# without the report's "editor:" line.
#   CompareHostReports.sh WINE WINDOWS-REPORT DLL-PATH-FOR-WINE LINUX-REPORT LINUX-MODULE OUT-DIR EDITOR
set -eu
wine=$1 windows_report=$2 dll=$3 linux_report=$4 module=$5 out=$6 editor=$7
if [ ! -x "$linux_report" ] || [ ! -f "$module" ]; then
    echo "no Linux build at $linux_report and $module: build the release preset first"
    exit 77
fi
mkdir -p "$out"
leave_out='^$'
[ "$editor" = 1 ] || leave_out='^editor: '
"$linux_report" "$module" | grep -v "$leave_out" > "$out/linux-report.txt"
"$wine" "$windows_report" "$dll" | tr -d '\r' | grep -v "$leave_out" > "$out/windows-report.txt"
if ! cmp "$out/linux-report.txt" "$out/windows-report.txt"; then
    diff "$out/linux-report.txt" "$out/windows-report.txt" | cut -c1-300 | head -n 20
    exit 1
fi
echo "$(wc -l < "$out/linux-report.txt") lines alike"
