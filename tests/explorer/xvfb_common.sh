# Sourced by the explorer's tests on a virtual display. xvfb_test_setup [TOOL...] checks the tools
# they need besides Xvfb, xdotool and import (a missing one skips the test), makes the work folder
# (gone at the end) and keeps the explorer's settings, registry and runtime folder inside it, so
# that nothing of the user's is read or changed and an explorer the user has open does not make
# the tested one a second start.
xvfb_test_setup() {
  local tool
  for tool in xvfb-run xdotool import "$@"; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME="$work/config" PLYRLINK_REGISTRY="$work/registry.ini"
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$work/config"
  mkdir -m 700 "$work/run"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
