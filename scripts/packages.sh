# Debian packages of the build and the demo (sourced by scripts/demo and scripts/test).
ZORV_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libsdl2-mixer-dev libsndfile1-dev libturbojpeg0-dev
  fonts-liberation2 fonts-dejavu-core
  espeak-ng
  python3
)
# Extra packages of the test run.
ZORV_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev libjpeg-turbo-progs
  xvfb xauth python3-fonttools clang libclang-rt-14-dev
)

# Installs what is missing, nothing else.
zorv_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
