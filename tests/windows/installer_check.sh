#!/usr/bin/env bash
# The Windows installer end to end, under Wine in a real X session with
# openbox: packs the installer and the zip with cpack, installs silently into
# a fresh Wine prefix (no SDK on the DLL path: the installed folder must hold
# everything), starts the installed program, and checks
#  - the main window comes up with its title;
#  - SkinH_EL.dll is written next to the program, byte for byte the built-in
#    image, with only the hidden attribute (as Wine stores it for Windows);
#  - a click on 保存图片 writes a 185 x 185 24-bit BMP on the Wine user's
#    desktop and shows the message box "信息：";
#  - Esc ends the program with status 0;
#  - a broken SkinH_EL.dll gives the error box "错误" and status -1;
#  - a silent uninstall removes the program, its folder and its Start-menu
#    entry, and leaves the saved picture on the desktop.
#
# installer_check.sh <build dir> <source dir>
set -euo pipefail
[ -n "${TP_TRACE:-}" ] && set -x
build=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)
scale=${TP_E2E_TIMEOUT_SCALE:-1}

source "$source/tests/e2e/xsession.sh"
reexec_in_xvfb 1280x1024x24 "$0" "$@"

fail() { echo "FAIL: $*" >&2; [ -f "${log:-/nonexistent}" ] && { echo "--- program output:"; cat "$log"; } >&2; exit 1; }

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
export HOME="$scratch/home" && mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# wait_window <title regex> <seconds>: prints the id of the visible window.
wait_window() {
  local limit=$(( $2 * scale * 10 )) wid
  for _ in $(seq "$limit"); do
    wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    sleep 0.1
  done
  return 1
}

# 1. The installer and the zip.
cpack -G "NSIS;ZIP" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
installer=$(find "$scratch/out" -maxdepth 1 -name 'tamselpelorin-*-win64.exe' | sed -n 1p)
zip=$(find "$scratch/out" -maxdepth 1 -name 'tamselpelorin-*-win64.zip' | sed -n 1p)
[ -n "$installer" ] && [ -n "$zip" ] || { cat "$scratch/cpack.log"; fail "cpack made no installer and zip"; }
echo "installer: $(basename "$installer"), zip: $(basename "$zip")"
python3 - "$zip" <<'EOF' || fail "the zip lacks a file the program needs"
import sys, zipfile
names = {n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist() if "/" in n}
need = ["tamselpelorin.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll",
        "styles/qwindowsvistastyle.dll", "imageformats/qjpeg.dll", "imageformats/qico.dll",
        "libjpeg-62.dll", "libgif-7.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"]
missing = [n for n in need if n not in names]
print("zip holds", len(names), "files")
if missing:
    print("missing:", missing); sys.exit(1)
EOF

# 2. A fresh prefix and a silent install for the current user.
"$wine" wineboot --init >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; fail "wineboot"; }
/usr/lib/wine/wineserver -w
"$wine" "$installer" /S || fail "the installer ended with status $?"
/usr/lib/wine/wineserver -w
# Output through a file, not a pipe: helper programs Wine starts on first
# need inherit the output handles and would hold a pipe open.
wine_text() { "$wine" "$@" >"$scratch/text.out" 2>/dev/null; tr -d '\r' <"$scratch/text.out"; }
winpath() { wine_text winepath -u "$1"; }
appdata=$(wine_text cmd /c echo %LOCALAPPDATA%)
instdir_win="$appdata\\Programs\\TamselPelorin"
instdir=$(winpath "$instdir_win")
desktop=$(winpath "$(wine_text cmd /c echo %USERPROFILE%)\\Desktop")
startmenu=$(winpath "$(wine_text cmd /c echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs\\TamselPelorin")
echo "installed in $instdir_win"
[ -f "$instdir/tamselpelorin.exe" ] || fail "no tamselpelorin.exe in $instdir"
[ -f "$instdir/platforms/qwindows.dll" ] || fail "no platform plugin installed"
[ -f "$startmenu/TamselPelorin.lnk" ] || fail "no Start-menu entry in $startmenu"
[ ! -e "$instdir/SkinH_EL.dll" ] || fail "SkinH_EL.dll was installed instead of written by the program"
mkdir -p "$desktop"

start_window_manager
log="$scratch/program.log"

# 3. The installed program: window, skin module, save, Esc.
(cd "$instdir" && exec "$wine" "$instdir_win\\tamselpelorin.exe") >"$log" 2>&1 &
pid=$!
wid=$(wait_window '^TamselPelorinV1\.0测试版' 60) || fail "the main window did not appear"
echo "main window $wid: $(xdotool getwindowname "$wid")"

module="$instdir/SkinH_EL.dll"
[ -f "$module" ] || fail "SkinH_EL.dll was not written next to the program"
cmp -s "$module" "$build/app/skin/image/SkinH_EL.dll" || fail "SkinH_EL.dll is not the built-in image"
attributes=$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.DOSATTRIB").decode())' "$module" 2>/dev/null || echo none)
echo "SkinH_EL.dll attributes: $attributes"
[ "$attributes" = "0x2" ] || fail "SkinH_EL.dll attributes are $attributes, not hidden (0x2) alone"

saved="$desktop/处理后的图片(TamselPelorin).jpg"
rm -f "$saved"
# Wine may draw the window's frame itself inside the X window: the client
# area (633 x 434) sits inside it above a bottom border as wide as the sides.
read -r width height < <(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
ox=$(( (width - 633) / 2 )); oy=$(( height - 434 - ox ))
echo "main window ${width} x ${height}, client area at ($ox, $oy)"
if [ -n "${TP_WINDOWS_SCREENSHOT:-}" ]; then
  sleep 1
  import -window "$wid" -crop "633x434+$ox+$oy" +repage "$TP_WINDOWS_SCREENSHOT"
fi
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool mousemove --window "$wid" $((ox + 572)) $((oy + 123)) click 1   # 按钮3 保存图片
box=$(wait_window '^信息：$' 20) || fail "no message box after the save"
echo "message box $box"
[ -f "$saved" ] || fail "the message came but $saved was not written"
python3 - "$saved" <<'EOF' || fail "the saved file is not a 185 x 185 24-bit BMP"
import struct, sys
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack_from("<ii", data, 18)
bits, = struct.unpack_from("<H", data, 28)
print(f"saved: {data[:2]!r} {width} x {height}, {bits} bits, {len(data)} bytes")
sys.exit(0 if data[:2] == b"BM" and (width, abs(height), bits) == (185, 185, 24) else 1)
EOF
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
for _ in $(seq $((100 * scale))); do
  xdotool search --onlyvisible --name '^信息：$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool key Escape
wait_for_exit "$pid" $((30 * scale))
echo "exit status after Esc: $exit_status"
[ "$exit_status" = 0 ] || fail "Esc ended the program with status $exit_status"
pid=""

# 4. A broken SkinH_EL.dll: the error box, then status -1 as Windows sees it.
rm -f "$module"
echo "not a module" >"$module"
printf '@echo off\r\nstart "" /wait "%s\\tamselpelorin.exe"\r\necho status=%%ERRORLEVEL%%\r\n' "$instdir_win" >"$scratch/broken.bat"
"$wine" cmd /c "$(wine_text winepath -w "$scratch/broken.bat")" \
  >"$scratch/broken.log" 2>&1 &
pid=$!
box=$(wait_window '^错误$' 60) || { cat "$scratch/broken.log"; fail "no error box for a broken SkinH_EL.dll"; }
echo "error box $box"
xdotool search --onlyvisible --name '^TamselPelorinV1\.0' >/dev/null 2>&1 && fail "the main window came up with a broken SkinH_EL.dll"
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
wait_for_exit "$pid" $((30 * scale))
status=$(tr -d '\r' <"$scratch/broken.log" | sed -n 's/^status=//p')
echo "exit status with a broken module: $status"
[ "$status" = "-1" ] || { cat "$scratch/broken.log"; fail "status $status, not -1"; }
[ "$(cat "$module")" = "not a module" ] || fail "the broken SkinH_EL.dll was rewritten"
pid=""

# 5. A silent uninstall.
"$wine" "$instdir_win\\Uninstall.exe" /S || fail "the uninstaller ended with status $?"
/usr/lib/wine/wineserver -w
[ ! -e "$instdir" ] || { ls -la "$instdir"; fail "the uninstaller left $instdir"; }
[ ! -e "$startmenu" ] || fail "the uninstaller left the Start-menu entry"
[ -f "$saved" ] || fail "the uninstaller removed the saved picture"
echo "installer check passed"
