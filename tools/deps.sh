# Installs the Debian packages that building, running and testing Vornu need.
# Sourced by tools/run and tools/test.
VORNU_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libbenchmark-dev
  libfltk1.3-dev fluid libsdl2-dev libsndfile1-dev libcli11-dev
  freepats openttd-openmsx
  xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core sox libsox-fmt-all strace
  dpkg-dev desktop-file-utils
  pulseaudio pulseaudio-utils
)

vornu_install_deps() {
  local missing=() p
  for p in "${VORNU_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "vornu: these packages are missing and I am not root: ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "vornu: installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
