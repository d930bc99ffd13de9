# Sourced by the scripts that install tavolinux (scripts/package for the
# system packages, scripts/install for one user): the native-messaging host
# manifests that tell the browsers where the launcher is and which extension
# may start it.
#
# The extension ids are those of the Velmora extension; a site with its own
# build of the extension gives its ids to the scripts that source this file.
TAVO_HOST_NAME=tavolinux
TAVO_FIREFOX_EXTENSION_DEFAULT="tavolinux@velmora.com"
TAVO_CHROME_ORIGIN_DEFAULT="chrome-extension://jdkbeeaiajbnpnffhgbmdelhkhbdfhfa/"

# The text as the inside of a JSON string (backslashes and double quotes).
tavo_json_escape() {
  local text=$1
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  printf '%s' "$text"
}

# write_firefox_manifest FILE PROGRAM EXTENSION-ID
# The "path" member stands on a line of its own, so that the self-upgrade can
# put the user's home in place of "USR_PATH" there.
write_firefox_manifest() {
  local file=$1 program=$2 extension=$3
  mkdir -p "$(dirname "$file")"
  cat >"$file" <<MANIFEST
{
  "name": "$TAVO_HOST_NAME",
  "description": "Velmora Application Launcher",
  "path": "$(tavo_json_escape "$program")",
  "type": "stdio",
  "allowed_extensions": ["$(tavo_json_escape "$extension")"]
}
MANIFEST
}

# write_chrome_manifest FILE PROGRAM ORIGIN
write_chrome_manifest() {
  local file=$1 program=$2 origin=$3
  mkdir -p "$(dirname "$file")"
  cat >"$file" <<MANIFEST
{
  "name": "$TAVO_HOST_NAME",
  "description": "Velmora Application Launcher",
  "path": "$(tavo_json_escape "$program")",
  "type": "stdio",
  "allowed_origins": ["$(tavo_json_escape "$origin")"]
}
MANIFEST
}
