# Sourced by the Windows scripts: a throw-away 64-bit Wine prefix, quiet and
# without the Mono and Gecko installers, removed again on exit.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE64" ] || WINE64=$(command -v wine64 || true)
[ -n "$WINE64" ] || { echo "wine64 is missing: run scripts/install-deps.sh" >&2; exit 1; }

wine_start() {
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/imagesaver-wine.XXXXXX")
  export WINEPREFIX
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wine_stop' EXIT
  "$WINE64" wineboot -i >/dev/null 2>&1
  # One server for the whole run: starting a new one per program costs seconds.
  "$WINESERVER" -p >/dev/null 2>&1 || true
}

wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
}

# winpath <path>: an absolute Linux path as Wine's programs see it (drive Z:).
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# run_tool <program> <arguments...>: a Linux program runs as it is, a .exe
# under Wine with every absolute path among its arguments made a Wine path.
run_tool() {
  local program=$1 arg args=()
  shift
  if [[ $program != *.exe ]]; then "$program" "$@"; return; fi
  for arg in "$@"; do
    [[ $arg == /* ]] && arg=$(winpath "$arg")
    args+=("$arg")
  done
  "$WINE64" "$program" "${args[@]}"
}
