# shellcheck shell=bash
# Sourced by the scripts (scripts/package, scripts/install, scripts/demo):
# what they share about the tree, the installed launcher and the
# native-messaging host manifests that tell the browsers where the launcher
# is and which extension may start it. Needs coreutils and sed.
#
# The extension ids are those of the Velmora extension; a site with its own
# build of the extension gives its ids to the scripts that source this file.
TAVO_HOST_NAME=tavolinux
TAVO_FIREFOX_EXTENSION_DEFAULT="tavolinux@velmora.com"
TAVO_CHROME_ORIGIN_DEFAULT="chrome-extension://jdkbeeaiajbnpnffhgbmdelhkhbdfhfa/"

# The self-upgrade ends by editing the version file of the package it
# installed with this sed expression (the launcher's last install step), so
# an installed launcher never reads as its package's version file does.
TAVO_INSTALLED_VERSION_EDIT='s/9.1.1/9.1.1812/'

# tavo_tree_version ROOT: the version of the tree at ROOT, from its VERSION
# file (CMake reads the same file).
tavo_tree_version() {
  head -n 1 "$1/VERSION"
}

# tavo_installed_version_file VERSION-FILE: the version file as it reads once
# installed, on standard output. Every install of this tree, by the
# self-upgrade or by scripts/install, ends with this text.
tavo_installed_version_file() {
  sed -e "$TAVO_INSTALLED_VERSION_EDIT" -- "$1"
}

# tavo_installed_version VERSION: the version that a package of VERSION
# reports once installed.
tavo_installed_version() {
  printf 'TAVO version=%s\n' "$1" | sed -e "$TAVO_INSTALLED_VERSION_EDIT" -e 's/^TAVO version=//'
}

# tavo_check_firefox_id ID: true when ID is a Firefox extension id (an
# e-mail-like name or a braced UUID), which needs no escaping in JSON.
tavo_check_firefox_id() {
  [[ "$1" =~ ^([A-Za-z0-9._+-]*@[A-Za-z0-9.-]+|\{[0-9A-Fa-f-]{36}\})$ ]]
}

# tavo_check_chrome_origin ORIGIN: true when ORIGIN is a Chrome extension
# origin, chrome-extension://<32 letters a-p>/.
tavo_check_chrome_origin() {
  [[ "$1" =~ ^chrome-extension://[a-p]{32}/$ ]]
}

# The text as a JSON string: quotes around it, backslashes and double quotes
# escaped (callers keep control characters out).
tavo_json_string() {
  local text=$1
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  printf '"%s"' "$text"
}

# tavo_write_manifest FILE PROGRAM MEMBER ITEM...: the host manifest naming
# PROGRAM, with the allow-list MEMBER holding the ITEMs. It is written under
# a temporary name and then renamed, so that a browser never reads half of
# it. The "path" member stands on a line of its own, so that the self-upgrade
# can put the user's home in place of "USR_PATH" there.
tavo_write_manifest() {
  local file=$1 program=$2 member=$3 list="" item
  shift 3
  for item in "$@"; do list+="${list:+, }$(tavo_json_string "$item")"; done
  mkdir -p "$(dirname "$file")"
  cat >"$file.tmp" <<MANIFEST
{
  "name": "$TAVO_HOST_NAME",
  "description": "Velmora Application Launcher",
  "path": $(tavo_json_string "$program"),
  "type": "stdio",
  "$member": [$list]
}
MANIFEST
  chmod 0644 "$file.tmp"
  mv -- "$file.tmp" "$file"
}

# write_firefox_manifest FILE PROGRAM EXTENSION-ID...
write_firefox_manifest() {
  tavo_write_manifest "$1" "$2" allowed_extensions "${@:3}"
}

# write_chrome_manifest FILE PROGRAM ORIGIN...
write_chrome_manifest() {
  tavo_write_manifest "$1" "$2" allowed_origins "${@:3}"
}
