# The private Wine prefix the Windows tests run in, and the display and server around
# them. Sourced, not run.

WINE64=/usr/lib/wine/wine64
# wine64 starts every program through its preloader when it lies beside it. Without one the
# kernel may already have mapped something where Wine's shared user data must go (0x7ffe0000),
# and one process in a few hundred fails to start: "failed to map the shared user data:
# c0000018". Refused here rather than left to fail a test now and then.
if [ ! -x "${WINE64}-preloader" ]; then
  echo "no ${WINE64}-preloader (Debian package wine64-preloader): Wine would fail to start a process now and then" >&2
  return 1 2>/dev/null || exit 1
fi
WINESERVER=/usr/lib/wine/wineserver

# Makes $WINEPREFIX once (about 13 s): Windows 10, the fonts of fonts-wine, Japanese
# linked to Noto Sans CJK, no crash dialog, and no window manager waits.
wine_prefix_make() {
  [ -f "$WINEPREFIX/.tarnivex-ready" ] && return 0
  wine_space_check
  # A first boot that fails (a server that went away under it) is tried once more from an
  # empty prefix before the stage gives up.
  local try
  for try in 1 2; do
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wine_step "wineboot --init (try $try)" \
      env WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE64" wineboot --init && break
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    [ "$try" = 2 ] && return 1
  done
  # wineboot returns before the prefix's defaults are written; they would overwrite ours.
  wine_step "wineserver -w" "$WINESERVER" -w
  wine_step "winecfg /v win10" "$WINE64" winecfg /v win10
  wine_step "copy of Wine's fonts" cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  wine_prefix_settings
  wine_step "wineserver -w" "$WINESERVER" -w
  touch "$WINEPREFIX/.tarnivex-ready"
}

# Runs one step of setting up Wine with its output kept in build-win/wine-setup.log; a step
# that fails says which it was, what it printed and how much space is left, so the stage
# never fails without a word.
wine_step() {
  local what=$1 log rc=0
  shift
  log="$(dirname "$WINEPREFIX")/wine-setup.log"
  echo "== $what" >>"$log"
  "$@" </dev/null >>"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] && return 0
  {
    echo "Wine set-up failed: $what (exit status $rc); its last output:"
    tail -n 30 "$log" | sed 's/^/  /'
    df -h "$(dirname "$WINEPREFIX")" | sed 's/^/  /'
  } >&2
  return "$rc"
}

# The prefix takes about 700 MB; without that much, Wine fails in ways that say nothing.
wine_space_check() {
  local dir free_kb
  dir=$(dirname "$WINEPREFIX")
  mkdir -p "$dir"
  free_kb=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
  if [ "${free_kb:-0}" -lt 1048576 ]; then
    echo "only $((free_kb / 1024)) MB free under $dir; the Wine prefix needs about 1 GB" >&2
    return 1
  fi
}

# The settings the tests rely on; applied again at every start, so a prefix whose server
# was ended before it saved them is mended.
# Wine rewrites the font links with its own defaults whenever a process starts with other
# code pages than the last one (Tarnivex.exe runs in UTF-8 by its manifest, the tests do
# not); its defaults link Tahoma to "MS UI Gothic" first, which is therefore replaced by
# Noto Sans CJK JP too.
wine_prefix_settings() {
  local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  wine_reg 'HKCU\Software\Wine\Fonts\Replacements' 'MS UI Gothic' REG_SZ 'Noto Sans CJK JP'
  wine_reg "$link" Tahoma REG_MULTI_SZ 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP'
  wine_reg "$link" 'Tahoma Bold' REG_MULTI_SZ 'NotoSansCJK-Bold.ttc,Noto Sans CJK JP'
  wine_reg 'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0
  wine_reg 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
  wine_reg 'HKCU\Software\Wine\X11 Driver' Decorated REG_SZ N
  "$WINE64" reg query "$link" /v Tahoma </dev/null 2>/dev/null | grep -q NotoSansCJK ||
    { echo "the Wine prefix did not take the Japanese font link" >&2; return 1; }
}

wine_reg() {
  wine_step "reg add $1 $2" "$WINE64" reg add "$1" /v "$2" /t "$3" /d "$4" /f
}

# A persistent server, warmed with every stream redirected: Wine's services otherwise
# inherit ctest's pipes and ctest waits on them for ever.
wine_server_start() {
  wine_step "wineserver -p" "$WINESERVER" -p
  wine_step "wineboot" "$WINE64" wineboot
  wine_prefix_settings
}

wine_server_stop() {
  wine_desktop_release
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
}

# Wine starts its desktop process (explorer.exe /desktop) from the first process that
# needs a window, as a child that inherits that process's output, and the desktop lives as
# long as any process uses it: ctest then waits for the test that started it until every
# test beside it has ended (about 30 s behind winhttp_against_standin, in nearly every
# whole run). A process of our own (tests/wine/desktop_keeper.cpp) holds the desktop for
# the whole run, started with every stream redirected. Sets DESKTOP_KEEPER_PID.
wine_desktop_hold() {
  local keeper=$1 ready i
  ready=$(mktemp -u /tmp/tarnivex-desktop.XXXXXX)
  "$WINE64" "$keeper" "Z:$ready" </dev/null >/dev/null 2>&1 &
  DESKTOP_KEEPER_PID=$!
  for i in $(seq 200); do
    if [ -e "$ready" ]; then
      rm -f "$ready"
      return 0
    fi
    kill -0 "$DESKTOP_KEEPER_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "Wine's desktop did not start (tarnivex_desktop_keeper)" >&2
  return 1
}

wine_desktop_release() {
  [ -n "${DESKTOP_KEEPER_PID:-}" ] || return 0
  kill "$DESKTOP_KEEPER_PID" 2>/dev/null || true
  wait "$DESKTOP_KEEPER_PID" 2>/dev/null || true
  DESKTOP_KEEPER_PID=
}

# One X display for the whole job; sets DISPLAY and XVFB_PID. The screen is 1024x768 unless
# a size is given (xvfb_start 1920x1080).
xvfb_start() {
  local n size=${1:-1024x768}
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null || true
  done
  echo "no free X display for Xvfb" >&2
  return 1
}

xvfb_stop() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}
