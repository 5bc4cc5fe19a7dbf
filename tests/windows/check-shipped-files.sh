#!/usr/bin/env bash
# What a Windows user and a saver author get, read from the built files with
# the cross binutils: the engine carries its application manifest (per-monitor
# DPI awareness v2 with the system-aware fallback, the supported systems,
# common controls 6), its icon and its version information; it asks nothing
# of the system's power state (no SetThreadExecutionState import); what ships
# is stripped; the 32-bit engine is large-address-aware; MPEGDLL.DLL exports
# every name of its .def, undecorated.
# Usage: check-shipped-files.sh <objdump> <objcopy> <imagesaver.scr> <MPEGDLL.DLL> <saverkit.exe> <mpegdll.def>
set -euo pipefail
objdump=$1 objcopy=$2 engine=$3 mpegdll=$4 saverkit=$5 def=$6
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

headers=$("$objdump" -p "$engine")

# Power management stays with Windows.
if grep -q 'SetThreadExecutionState' <<<"$headers"; then fail "the engine imports SetThreadExecutionState"; fi

# Shipped without debug information.
for f in "$engine" "$mpegdll" "$saverkit"; do
  if "$objdump" -h "$f" | grep -q '\.debug_'; then fail "$(basename "$f") carries debug information"; fi
done

# The 32-bit engine may use the address space above 2 GB.
if grep -q '(PE32)' <<<"$headers"; then
  grep -q 'large address aware' <<<"$headers" || fail "the 32-bit engine is not large-address-aware"
fi

# Resource types at the top of the resource directory: icon (3), icon group
# (14), version (16), manifest (24).
types=$(sed -n '/Resource Directory section/,$p' <<<"$headers" | grep -E '^[0-9a-f]+   Entry: ID' |
        sed -E 's/.*ID: 0x0*([0-9a-f]+),.*/\1/' || true)
for t in 3 e 10 18; do
  grep -qx "$t" <<<"$types" || fail "the engine has no resource of type 0x$t (resource types: $(echo $types))"
done

# The resources' text: the manifest in UTF-8, the version strings in UTF-16.
"$objcopy" -O binary --only-section=.rsrc "$engine" "$work/rsrc.bin"
python3 - "$work/rsrc.bin" <<'PY' || failures=$((failures + 1))
import re
import sys
data = open(sys.argv[1], "rb").read()
bad = []
m = re.search(rb"<assembly.*?</assembly>", data, re.S)
if not m:
    bad.append("no application manifest")
else:
    manifest = m.group(0).decode("utf-8")
    needs = {
        "per-monitor DPI awareness v2, then system awareness": r"<dpiAwareness[^>]*>\s*PerMonitorV2\s*,\s*System\s*<",
        "system DPI awareness for older systems": r"<dpiAware[^>]*>\s*true\s*<",
        "common controls 6": r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"',
        "Windows 10 and 11 among the supported systems": r"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
        "Windows 7 among the supported systems": r"35138b9a-5d96-4fbd-8e2d-a2440225f93a",
        "running as the user": r'requestedExecutionLevel\s+level="asInvoker"',
    }
    for what, pattern in needs.items():
        if not re.search(pattern, manifest):
            bad.append("the manifest lacks " + what)
for key, value in (("ProductName", "Image Saver"), ("FileDescription", "Image slideshow screensaver"),
                   ("OriginalFilename", "imagesaver.scr")):
    if key.encode("utf-16-le") not in data or value.encode("utf-16-le") not in data:
        bad.append("the version information lacks %s %r" % (key, value))
if not re.search("[0-9]+\\.[0-9]+\\.[0-9]+".encode("utf-16-le"), data):
    bad.append("the version information holds no version number")
for b in bad:
    print("FAIL: " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY

# The decoder library's exports: the names of its .def, undecorated.
exports=$("$objdump" -p "$mpegdll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' || true)
for name in $(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | awk '{print $1}'); do
  grep -qE "\] $name\$" <<<"$exports" || fail "MPEGDLL.DLL does not export $name"
done
if grep -q '@' <<<"$exports"; then fail "MPEGDLL.DLL exports decorated names"; fi

[ $failures -eq 0 ] || exit 1
echo "ok: $(basename "$engine"), $(basename "$mpegdll"), $(basename "$saverkit")"
