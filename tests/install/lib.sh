# Shared by the install tests: messages, a temporary folder removed on exit,
# and an installation of the build tree into a fresh prefix.
# shellcheck shell=bash

step=0
say()  { printf '[install] %s\n' "$*"; }
ok()   { step=$((step + 1)); printf '[install] ok %d - %s\n' "$step" "$*"; }
fail() { printf '[install] FAIL - %s\n' "$*" >&2; exit 1; }

need_tools() {
  local tool missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] || fail "missing tools: ${missing[*]} (scripts/test.sh installs them through scripts/deps.sh)"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-install.XXXXXX")
cleanup_hooks=()
cleanup() {
  local hook
  for hook in "${cleanup_hooks[@]}"; do "$hook"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# install_into BUILD_DIR PREFIX: the build tree installed as a user would.
install_into() {
  cmake --install "$1" --prefix "$2" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install $1 --prefix $2 failed"; }
}

# The installed tree below $1 as one line per file: type, mode, path, and a
# link's target ("l 777 bin/x -> ../y"). Folders are left out.
tree_of() {
  (cd "$1" && find . ! -type d -printf '%y %m %P %l\n' | sed -e 's/ $//' -e 's/^\(l [0-9]* [^ ]*\) /\1 -> /' | LC_ALL=C sort)
}

# Options a program's --help lists: the first column of the lines that
# start with an option ("  -h, --help   show ..." gives -h and --help).
options_in_help() {
  grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' | grep -oE -- '--?[a-z][a-z-]*' | LC_ALL=C sort -u
}
