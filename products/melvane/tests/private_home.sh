# Sourced by the window tests: a private home in $work, removed at exit,
# with automatic update checks off so that a test never reaches the update
# service; $private_env exports it in the test's inner script.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
mkdir -p "$work/config/quelor-software/melvane"
printf '{"automatic":false,"last_check":0,"pending":null}' > "$work/config/quelor-software/melvane/updates.json"
private_env="export HOME='$work/home' XDG_CONFIG_HOME='$work/config' XDG_DATA_HOME='$work/data' XDG_RUNTIME_DIR='$work/runtime'"
