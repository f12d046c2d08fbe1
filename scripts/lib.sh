# Shared by the scripts: install the Debian packages a step needs when they are missing.
set -euo pipefail

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

need_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# libcups2-dev: the header that types the libcups functions, which are loaded at run time.
# The renderer (src/render) needs cairo, fontconfig and its default font to build and run, and
# zlib to write an SVG's dot masks as 1-bit PNGs.
build_packages=(cmake ninja-build g++ libcups2-dev pkg-config libcairo2-dev libfontconfig-dev
  zlib1g-dev fonts-dejavu-core)
