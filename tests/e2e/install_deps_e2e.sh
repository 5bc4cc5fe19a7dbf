#!/usr/bin/env bash
# The install script's package lists and its waiting for apt.
# Usage: install_deps_e2e.sh <repository top>
#   The README's first command installs only what building and playing the
#   demo needs (no Wine, no cross compilers, no test tools); the test command
#   installs the rest itself; every listed package is a real, installed
#   package of this machine; CI keeps running the README's test command; and
#   an apt that finds the package manager busy is waited for, not failed.
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
deps=$top/scripts/install-deps.sh

demo=$("$deps" --list demo)
tests=$("$deps" --list tests)
[ -n "$demo" ] && [ -n "$tests" ] || fail "empty package lists"
for p in $demo; do
  case "$p" in
    wine*|*mingw*|googletest|libgtest*|libgmock*|libbenchmark*|clang*|libclang*|xvfb|xdotool|xscreensaver|pulseaudio*|libvips*|ffmpeg)
      fail "the demo's list holds $p, which only tests, benchmarks or Windows builds need" ;;
  esac
done
for p in googletest libgtest-dev xvfb xdotool; do
  grep -qx "$p" <<<"$tests" || fail "the tests' list lacks $p"
done
grep -qx wine64 <<<"$("$deps" --list windows)" || fail "the Windows list lacks wine64"
# Each name once, and each one a real package: a misspelt name would break
# a fresh install. What the test command installed (demo and tests) is
# installed here; the Windows and benchmark sets need not be, but Debian
# must know them.
all=$("$deps" --list)
dups=$(sort <<<"$all" | uniq -d)
[ -z "$dups" ] || fail "listed twice: $dups"
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }
for p in $demo $tests; do
  installed "$p" || fail "$p (installed by the test command) is not an installed package"
done
for p in $("$deps" --list windows bench); do
  installed "$p" || apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || fail "$p is no Debian package"
done

# The README's two commands, the test command's own installation, CI.
grep -qx 'scripts/install-deps.sh && scripts/demo.sh .*' "$top/README.md" || fail "README: no first command"
grep -q '^scripts/test.sh ' "$top/README.md" || fail "README: no test command"
grep -qx 'scripts/install-deps.sh --tests' "$top/scripts/test.sh" || fail "scripts/test.sh does not install what the tests need"
grep -qx 'scripts/test.sh linux' "$top/.ci/run" || fail ".ci/run does not run the README's test command"

# A busy package manager: apt-get fails twice with the lock message, then
# works; the script waits and installs. dpkg-query says one package is missing.
mkdir -p "$work/bin"
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
count=$(cat "$FAKE_STATE" 2>/dev/null || echo 0)
echo $((count + 1)) > "$FAKE_STATE"
if [ "$count" -lt 2 ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4711 (unattended-upgr)" >&2
  exit 100
fi
echo "apt-get $*" >> "$FAKE_LOG"
FAKE
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
[ "${!#}" = cmake ] && exit 1
printf 'install ok installed'
FAKE
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*
FAKE_STATE=$work/state FAKE_LOG=$work/log INSTALL_DEPS_LOCK_POLL=0 PATH=$work/bin:$PATH \
  "$deps" > "$work/out" 2>&1 || fail "install-deps.sh failed on a busy apt: $(cat "$work/out")"
grep -q 'waiting' "$work/out" || fail "no word of the wait: $(cat "$work/out")"
grep -q 'apt-get .*update' "$work/log" || fail "no apt-get update after the wait"
grep -q 'apt-get .*install .* cmake$' "$work/log" || fail "not only the missing package installed: $(cat "$work/log")"
echo "install lists: ok"
