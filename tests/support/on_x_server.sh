#!/usr/bin/env bash
# Runs a test program on an X server of its own: xvfb-run (the first argument) with the arguments
# after it, its authority file in a fresh folder under /tmp, removed afterwards. Left to itself,
# xvfb-run makes that file under $TMPDIR (the suite's folder inside the build folder) and hands
# its path to the server unquoted, which a path with a space in it breaks.
set -uo pipefail
xvfb_run=$1
shift
auth=$(mktemp -d /tmp/qx_xauth.XXXXXX) || exit 1
trap 'rm -rf "$auth"' EXIT
touch "$auth/Xauthority"
"$xvfb_run" -f "$auth/Xauthority" "$@"
