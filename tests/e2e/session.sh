#!/usr/bin/env bash
# Runs a session script (user_session.py, clipboard.py) against the real
# program in a real X session: Xvfb with openbox as window manager, a
# private HOME made by the script, the program copied into a folder of its
# own (it writes its skin module there).
#   session.sh <script.py> <program> [script options...]
set -euo pipefail
script=$1 program=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/xsession.sh"
reexec_in_xvfb 1280x1024x24 "$0" "$@"
begin_x_session
mkdir "$workdir/bin"
cp "$program" "$workdir/bin/"
python3 "$here/$script" "$workdir/bin/$(basename "$program")" "$workdir" "${@:3}"
