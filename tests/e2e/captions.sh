#!/usr/bin/env bash
# The real program in a real X session: no caption's ink touches the right
# edge of its box (captions.py). The screenshot stays in the artifacts.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/xsession.sh"
reexec_in_xvfb 1280x1024x24 "$0" "$@"
begin_x_session
start_program "$program"
wid=$(wait_for_window 'TamselPelorinV1\.0')
wait_for_frame "$wid"
python3 "$here/captions.py" "$wid" "$artifacts/window.bmp"
kill "$pid"
