# Shared by the scripts: installs the Debian packages the project lists and is missing.
# Sourced, not run.

tarnivex_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# Every package named in the lists (one a line, # comments) that is not installed yet is
# installed with apt-get, non-interactively: the lists given as arguments, or without any
# every list of scripts/packages.d/.
ensure_packages() {
  local root; root=$(tarnivex_root)
  local wanted=() missing=() p lists=("$@")
  [ ${#lists[@]} -eq 0 ] && lists=("$root"/scripts/packages.d/*.txt)
  while read -r p; do
    p=${p%%#*}; p=${p//[[:space:]]/}
    [ -n "$p" ] && wanted+=("$p")
  done < <(cat "${lists[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
    sudo=sudo
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  # The downloaded archives (about 1.7 GB for the whole list) are not kept: the build trees
  # and the Wine prefix need that room more.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o APT::Keep-Downloaded-Packages=false "${missing[@]}"
}

# Configures and builds the Linux tree in build/, the tests included.
build_linux() {
  local root; root=$(tarnivex_root)
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIVEX_TESTS=ON >/dev/null
  cmake --build "$root/build" -j"$(nproc)"
}

# Configures build/ and builds only the given targets. A tree configured for the tests
# keeps them (./scripts/test after the demo builds the rest); a new one leaves them out,
# so googletest is not needed.
build_targets() {
  local root; root=$(tarnivex_root)
  local tests=OFF
  grep -qs '^TARNIVEX_TESTS:BOOL=ON' "$root/build/CMakeCache.txt" && tests=ON
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIVEX_TESTS=$tests >/dev/null
  cmake --build "$root/build" -j"$(nproc)" --target "$@"
}

