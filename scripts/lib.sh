# Shared by the scripts: installs the Debian packages the project lists and is missing.
# Sourced, not run.

tarnivex_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# Every package named in scripts/packages.d/*.txt (one a line, # comments) that is not
# installed yet is installed with apt-get, non-interactively.
ensure_packages() {
  local root; root=$(tarnivex_root)
  local wanted=() missing=() p
  while read -r p; do
    p=${p%%#*}; p=${p//[[:space:]]/}
    [ -n "$p" ] && wanted+=("$p")
  done < <(cat "$root"/scripts/packages.d/*.txt)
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

# Configures and builds the Linux tree in build/.
build_linux() {
  local root; root=$(tarnivex_root)
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j"$(nproc)"
}
