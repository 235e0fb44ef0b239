# Sourced by run.sh, test.sh and .ci/run: installs the Debian packages Kestrune needs to build,
# run and test, skipping those already installed.
KESTRUNE_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libjpeg-dev zlib1g-dev libssl-dev libbenchmark-dev
  zip unzip p7zip-full libarchive-tools python3 icoutils python3-pefile
)

install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "${KESTRUNE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  cmake -S . -B build -G Ninja
  cmake --build build
}

# The same sources built with clang in their own folder, every warning an error, so that the
# code stays clean for both compilers. Only built: the suite runs on the GCC build.
configure_and_build_clang() {
  cmake -S . -B build-clang -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-clang
}
