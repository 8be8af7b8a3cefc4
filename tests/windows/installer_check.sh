#!/usr/bin/env bash
# The Windows installer end to end, under Wine in a real X session with
# openbox: packs the installer and the zip with cpack, installs silently into
# a fresh Wine prefix (no SDK on the DLL path: the installed folder must hold
# everything), starts the installed program, and checks
#  - the installer and the zip both hold the licenses folder (LICENSE.txt,
#    THIRD-PARTY-NOTICES.txt and the full licence texts), Qt's Chinese
#    translations, and no font file;
#  - the zip holds exactly the binaries the program needs, each for a reason
#    this check shows (one JPEG codec, no style plugin); none of them, nor
#    any in the installed folder, keeps a symbol table (nm finds none), and
#    each has a debug link to its .debug file in the debug archive beside
#    the packages;
#  - the zip unpacks to at most 28.5 MB, the installer is at most 9 MB;
#  - the install registers "Open with" for the current user: the ProgID
#    TamselPelorin.Picture with the installed program's open command,
#    Applications\tamselpelorin.exe with its supported types, and a value
#    under each picture extension's OpenWithProgids, while another program's
#    default for .jpg and its OpenWithProgids value stay as they were and no
#    extension gets a default value;
#  - the main window comes up with its title;
#  - SkinH_EL.dll is written next to the program, byte for byte the built-in
#    image, with only the hidden attribute (as Wine stores it for Windows);
#  - a click on 保存图片 writes a 185 x 185 24-bit BMP on the Wine user's
#    desktop and shows the message box "信息：";
#  - the about box shows the window icon, read through the ICO plugin;
#  - a JPEG put on the clipboard by another program is pasted with Ctrl+V
#    and shows in the picture box;
#  - Esc ends the program with status 0;
#  - the registered open command, given a magenta BMP whose path has a space,
#    shows that picture in the picture box;
#  - a broken SkinH_EL.dll gives the error box "错误" and status -1;
#  - a silent uninstall removes the program, its folder and its Start-menu
#    entry and every "Open with" entry it made, leaves the other program's
#    association, and leaves the saved picture on the desktop.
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
  [ -n "${xclip_pid:-}" ] && kill "$xclip_pid" 2>/dev/null || true
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP # the prefix goes on an interrupted run too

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

# client_origin <window id>: sets width and height of the main window and
# ox, oy, where its client area begins. Wine may draw the window's frame
# itself inside the X window: the client area (633 x 434) sits inside it
# above a bottom border as wide as the sides.
client_origin() {
  read -r width height < <(xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  ox=$(( (width - 633) / 2 )); oy=$(( height - 434 - ox ))
}

# box_centre_near <rrggbb> <tolerance>: the centre of the picture box (client
# 16,24, 185 x 185) in window $wid is that colour, each channel within the
# tolerance; box_centre holds what it is, $scratch/window.png the window.
box_centre=""
box_centre_near() {
  import -window "$wid" "$scratch/window.png" 2>/dev/null || return 1
  box_centre=$(convert "$scratch/window.png" -format "%[hex:p{$((ox + 16 + 92)),$((oy + 24 + 92))}]" info: 2>/dev/null | cut -c1-6)
  [ ${#box_centre} -eq 6 ] || return 1
  local i
  for i in 0 2 4; do
    local got=$((16#${box_centre:i:2})) want=$((16#${1:i:2}))
    [ $(( got > want ? got - want : want - got )) -le "$2" ] || return 1
  done
}

# The licenses folder next to the program: our licence, the notices and the
# full texts they name.
license_files="LICENSE.txt THIRD-PARTY-NOTICES.txt LGPL-3.txt GPL-3.txt Qt-copyright.txt
  libjpeg-turbo-copyright.txt giflib-copyright.txt mingw-w64-copyright.txt GCC-runtime-copyright.txt"
# The picture extensions the program is offered for, and its ProgID.
extensions=".jpg .jpeg .gif .bmp .ico .cur .pcx"
progid=TamselPelorin.Picture
classes='HKCU\Software\Classes'

# 1. The installer and the zip.
cpack -G "NSIS;ZIP" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
installer=$(find "$scratch/out" -maxdepth 1 -name 'tamselpelorin-*-win64.exe' | sed -n 1p)
zip=$(find "$scratch/out" -maxdepth 1 -name 'tamselpelorin-*-win64.zip' | sed -n 1p)
[ -n "$installer" ] && [ -n "$zip" ] || { cat "$scratch/cpack.log"; fail "cpack made no installer and zip"; }
echo "installer: $(basename "$installer"), zip: $(basename "$zip")"
debug_zip=$(find "$scratch/out" -maxdepth 1 -name 'tamselpelorin-*-win64-debug.zip' | sed -n 1p)
[ -n "$debug_zip" ] || { cat "$scratch/cpack.log"; fail "cpack made no debug archive"; }
LICENSE_FILES="$license_files" python3 - "$zip" <<'EOF' || fail "the zip does not hold what the program needs, and only that"
import os, sys, zipfile
LICENSE_FILES = os.environ["LICENSE_FILES"]
names = {n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist() if "/" in n}
# Every binary of the package and what needs it. The program's imports are
# needed for it to start (its window, step 3); a plugin is loaded late, by
# name, and each has a step of its own that fails without it.
binaries = {
    "tamselpelorin.exe": "the program",
    "Qt6Core.dll": "imported by the program",
    "Qt6Gui.dll": "imported by the program",
    "Qt6Widgets.dll": "imported by the program",
    "libjpeg-62.dll": "imported by the program: its JPEG decoder (the pasted JPEG, step 3) and writer",
    "libgif-7.dll": "imported by the program: its GIF decoder and writer",
    "libstdc++-6.dll": "imported by the program and Qt",
    "libgcc_s_seh-1.dll": "imported by the program and Qt",
    "libwinpthread-1.dll": "imported by the program and Qt",
    "platforms/qwindows.dll": "Qt's Windows platform: every window (step 3)",
    "imageformats/qico.dll": "the ICO reader: the window icon, which the about box shows (step 3)",
}
need = list(binaries) + ["translations/qtbase_zh_CN.qm", "translations/qtbase_zh_TW.qm"]
need += ["licenses/" + n for n in LICENSE_FILES.split()]
missing = [n for n in need if n not in names]
print("zip holds", len(names), "files")
if missing:
    print("missing:", missing); sys.exit(1)
extra = sorted(n for n in names if n.lower().endswith((".exe", ".dll")) and n not in binaries)
if extra:
    print("binaries that nothing here needs (a second JPEG codec, a style, ...):", extra); sys.exit(1)
# A font shipped with the program would need its licence in licenses/ too.
fonts = [n for n in names if n.lower().endswith((".ttf", ".ttc", ".otf", ".fon", ".fnt", ".pfb"))]
if fonts:
    print("font files without a licence in licenses/:", fonts); sys.exit(1)
EOF

# Lean downloads: no binary of the zip keeps a symbol table (nm finds
# none); each has a debug link to its .debug file, which the debug archive
# beside the packages holds with the symbols.
nm=x86_64-w64-mingw32-nm objdump=x86_64-w64-mingw32-objdump
# stripped <folder> <what>: no .exe or .dll under the folder has symbols.
stripped() {
  local f out count=0
  while IFS= read -r -d '' f; do
    out=$("$nm" "$f" 2>&1 || true)
    grep -q 'no symbols' <<<"$out" || fail "$2: ${f#"$1"/} keeps symbols: $(sed -n 1p <<<"$out")"
    count=$((count + 1))
  done < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
  [ $count -gt 0 ] || fail "$2: no binaries in $1"
  echo "$2: $count binaries, none with a symbol table"
}
mkdir "$scratch/zip" "$scratch/debug"
(cd "$scratch/zip" && python3 -m zipfile -e "$zip" .) || fail "the zip does not unpack"
(cd "$scratch/debug" && python3 -m zipfile -e "$debug_zip" .) || fail "the debug archive does not unpack"
unpacked=$(find "$scratch/zip" -mindepth 1 -maxdepth 1 -type d | sed -n 1p)
stripped "$unpacked" zip
debug_root="$scratch/debug/$(basename "$unpacked")"
while IFS= read -r -d '' f; do
  rel=${f#"$unpacked"/}
  [ -f "$debug_root/$rel.debug" ] || fail "the debug archive lacks $rel.debug"
  "$objdump" -h "$f" | grep -q '\.gnu_debuglink' || fail "$rel has no debug link"
done < <(find "$unpacked" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
"$nm" "$debug_root/tamselpelorin.exe.debug" 2>/dev/null | grep -q ' main$' \
  || fail "tamselpelorin.exe.debug in the debug archive holds no symbols"
[ -f "$debug_root/SkinH_EL.dll.debug" ] || fail "the debug archive lacks the skin module's SkinH_EL.dll.debug"
echo "debug archive: $(basename "$debug_zip"), a .debug file for every binary"
# What a user downloads and unpacks.
read -r unpacked_bytes installer_bytes < <(python3 -c '
import os, sys, zipfile
print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()), os.path.getsize(sys.argv[2]))' "$zip" "$installer")
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1000000 }'; }
echo "the zip unpacks to $(mb "$unpacked_bytes"), the installer is $(mb "$installer_bytes")"
[ "$unpacked_bytes" -le 28500000 ] || fail "the zip unpacks to $(mb "$unpacked_bytes"), more than 28.5 MB"
[ "$installer_bytes" -le 9000000 ] || fail "the installer is $(mb "$installer_bytes"), more than 9 MB"

# 2. A fresh prefix and a silent install for the current user. Another
# program already owns .jpg for this user: its default and its "Open with"
# value have to survive both the install and the uninstall.
# Output through a file, not a pipe: helper programs Wine starts on first
# need inherit the output handles and would hold a pipe open.
wine_text() { "$wine" "$@" >"$scratch/text.out" 2>/dev/null; tr -d '\r' <"$scratch/text.out"; }
# reg_query <key> <reg query options...>: the output of `reg query`; fails
# when the key or value is not there.
reg_query() { "$wine" reg query "$@" >"$scratch/reg.out" 2>&1 || return 1; tr -d '\r' <"$scratch/reg.out"; }
# reg_value <key> <value name or empty for the default>: the data alone.
reg_value() {
  local out
  if [ -z "$2" ]; then out=$(reg_query "$1" /ve) || return 1
  else out=$(reg_query "$1" /v "$2") || return 1; fi
  sed -n 's/^    .*    REG_[A-Z_]*    \{0,1\}//p' <<<"$out" | sed -n 1p
}
# other_program_kept <installer|uninstaller>: the other program's .jpg
# default and "Open with" value are still there.
other_program_kept() {
  local got
  got=$(reg_value "$classes\\.jpg" "") || fail "the $1 removed the .jpg default"
  [ "$got" = Other.Picture ] || fail "the $1 changed the .jpg default to $got"
  reg_query "$classes\\.jpg\\OpenWithProgids" /v Other.Picture >/dev/null \
    || fail "the $1 removed the other program's .jpg value"
}
"$wine" wineboot --init >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; fail "wineboot"; }
/usr/lib/wine/wineserver -w
"$wine" reg add "$classes\.jpg" /ve /d Other.Picture /f >/dev/null 2>&1 || fail "reg add .jpg"
"$wine" reg add "$classes\.jpg\OpenWithProgids" /v Other.Picture /d "" /f >/dev/null 2>&1 \
  || fail "reg add .jpg OpenWithProgids"
"$wine" "$installer" /S || fail "the installer ended with status $?"
/usr/lib/wine/wineserver -w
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
for f in qtbase_zh_CN.qm qtbase_zh_TW.qm; do
  [ -s "$instdir/translations/$f" ] || fail "Qt's translation translations\\$f was not installed"
done
mkdir -p "$desktop"

# The licenses folder, with the texts the notices point to.
for f in $license_files; do
  [ -s "$instdir/licenses/$f" ] || fail "no licenses\\$f installed"
done
grep -q 'MIT License' "$instdir/licenses/LICENSE.txt" || fail "LICENSE.txt is not the MIT License"
grep -q $'\r$' "$instdir/licenses/LICENSE.txt" || fail "LICENSE.txt lacks Windows line ends"
notices="$instdir/licenses/THIRD-PARTY-NOTICES.txt"
qt_source=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
grep -qF "https://sources.debian.org/src/qt6-base/$qt_source/" "$notices" \
  || fail "the notices do not offer the source of Qt $qt_source"
grep -q 'GNU Lesser General Public License version 3' "$notices" || fail "the notices do not name Qt's LGPL-3"
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$instdir/licenses/LGPL-3.txt" || fail "LGPL-3.txt is not the LGPL"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$instdir/licenses/GCC-runtime-copyright.txt" \
  || fail "the GCC runtime's licence lacks its exception"
grep -q '@[A-Z_]*@' "$notices" && fail "the notices hold an unfilled placeholder: $(grep -o '@[A-Z_]*@' "$notices" | sed -n 1p)"
echo "licenses: $(ls "$instdir/licenses" | paste -sd' ')"

# "Open with", for this user: the ProgID and the Applications entry run the
# installed program on the file; each extension only lists the ProgID.
command="\"$instdir_win\\tamselpelorin.exe\" \"%1\""
got=$(reg_value "$classes\\$progid\\shell\\open\\command" "") || fail "no $progid open command"
echo "$progid open command: $got"
[ "$got" = "$command" ] || fail "the $progid open command is $got, not $command"
got=$(reg_value "$classes\\Applications\\tamselpelorin.exe\\shell\\open\\command" "") \
  || fail "no Applications\\tamselpelorin.exe open command"
[ "$got" = "$command" ] || fail "the Applications\\tamselpelorin.exe open command is $got, not $command"
got=$(reg_value "$classes\\$progid\\DefaultIcon" "") || fail "no $progid icon"
[ "$got" = "$instdir_win\\tamselpelorin.exe,0" ] || fail "the $progid icon is $got"
for ext in $extensions; do
  reg_query "$classes\\$ext\\OpenWithProgids" /v "$progid" >/dev/null \
    || fail "$ext does not list $progid under OpenWithProgids"
  reg_query "$classes\\Applications\\tamselpelorin.exe\\SupportedTypes" /v "$ext" >/dev/null \
    || fail "Applications\\tamselpelorin.exe does not support $ext"
  [ "$ext" = .jpg ] && continue
  got=$(reg_value "$classes\\$ext" "") || fail "no $ext key"
  [ "$got" = "(value not set)" ] || fail "the installer gave $ext the default $got"
done
other_program_kept installer
echo "open with: $progid for $extensions"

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
stripped "$instdir" "installed folder, with the SkinH_EL.dll the program wrote"

saved="$desktop/处理后的图片(TamselPelorin).jpg"
rm -f "$saved"
client_origin "$wid"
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

# The about box, the last entry of the picture box's menu, shows the window
# icon beside its text: the cog (a light ring inside a dark disc, 48 x 48),
# which Qt reads from the built-in ICO through imageformats/qico.dll.
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
about_shown() { about=$(xdotool search --onlyvisible --name '^关于 TamselPelorin$' 2>/dev/null | head -n 1); [ -n "$about" ]; }
about_gone() { ! xdotool search --onlyvisible --name '^关于 TamselPelorin$' >/dev/null 2>&1; }
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
before=$(visible_windows)
xdotool mousemove --window "$wid" $((ox + 16 + 92)) $((oy + 24 + 92)) click 3
poll_until "the picture box's menu" 20 more_windows_than "$before" || fail "no menu on a right click in the picture box"
xdotool key Up Return # the last entry: 关于…
about=""
poll_until "the about box" 20 about_shown || fail "the menu's last entry opened no about box"
sleep 0.5 # its first paint
import -window "$about" "$scratch/about.png" || fail "no picture of the about box"
convert "$scratch/about.png" ppm:"$scratch/about.ppm"
python3 - "$scratch/about.ppm" <<'EOF' || { cp "$scratch/about.png" "$artifacts/about.png"; fail "the about box shows no icon (window: $artifacts/about.png)"; }
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4: # P6 width height maxval, whitespace between
    while data[at:at + 1].isspace(): at += 1
    start = at
    while not data[at:at + 1].isspace(): at += 1
    fields.append(data[start:at])
w, h, pixels = int(fields[1]), int(fields[2]), data[at + 1:]
def grey(x, y):
    i = 3 * (y * w + x)
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    return (11 * r + 16 * g + 5 * b) // 32
# The cog's shape at 48 x 48, as the icon's own test reads it: light on the
# ring round the centre, dark on the disc outside it and at the hub.
ring, disc = 9, 14
for y in range(0, h - 48):
    for x in range(0, w - 48):
        cx, cy = x + 24, y + 24
        if grey(cx, cy) >= 120:
            continue
        if all(grey(cx + dx, cy + dy) > 160 for dx, dy in ((ring, 0), (-ring, 0), (0, ring), (0, -ring))) and \
           all(grey(cx + dx, cy + dy) < 120 for dx, dy in ((disc, 0), (-disc, 0), (0, disc), (0, -disc))):
            print(f"about box {w} x {h}: the cog icon at ({x}, {y})")
            sys.exit(0)
print(f"about box {w} x {h}: no cog icon")
sys.exit(1)
EOF
xdotool windowactivate --sync "$about" >/dev/null 2>&1 || true
xdotool key Return
poll_until "the about box to close" 20 about_gone || fail "the about box stayed open"

# A JPEG another program put on the clipboard (xclip offers image/jpeg; Wine
# hands it to Windows programs as "JFIF") is pasted with Ctrl+V and shows in
# the picture box: decoded by libjpeg-62.dll, the package's one JPEG codec.
convert -size 64x48 xc:'#20A040' -quality 95 "$scratch/pasted.jpg"
xclip -selection clipboard -t image/jpeg -quiet -i "$scratch/pasted.jpg" >/dev/null 2>&1 &
xclip_pid=$!
offers_jpeg() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/jpeg; }
poll_until "xclip to own the clipboard" 10 offers_jpeg || fail "xclip did not take the clipboard"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool key ctrl+v
if ! poll_until "the pasted JPEG in the picture box" 30 box_centre_near 20A040 8; then
  cp "$scratch/window.png" "$artifacts/pasted-jpeg.png" 2>/dev/null || true
  fail "the picture box centre is ${box_centre:-unreadable}, not the pasted JPEG's #20A040 (window: $artifacts/pasted-jpeg.png)"
fi
echo "pasted a JPEG: picture box centre #$box_centre"
kill "$xclip_pid" 2>/dev/null || true
xclip_pid=""

xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool key Escape
wait_for_exit "$pid" $((30 * scale))
echo "exit status after Esc: $exit_status"
[ "$exit_status" = 0 ] || fail "Esc ended the program with status $exit_status"
pid=""

# 4. "Open with": the registered command, run as Windows runs it for a file
# the user picked (its %1 replaced by the file's path), opens the picture.
# Wine's HKEY_CLASSES_ROOT shows only the machine's classes, not the user's,
# so Wine's own ShellExecute does not find the ProgID: the command is taken
# from the registry and run here. A solid magenta BMP in a folder whose name
# has a space; the picture box (client 16,24, 185 x 185) shows it stretched,
# so its centre turns magenta where the start-up picture was.
pictures_win="$(wine_text cmd /c echo %USERPROFILE%)\\Documents\\open with"
pictures=$(winpath "$pictures_win")
mkdir -p "$pictures"
python3 - "$pictures/magenta.bmp" <<'EOF'
import struct, sys
w = h = 16
row = bytes([0xFF, 0x00, 0xFF]) * w                  # blue, green, red
pixels = row * h
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
EOF
program_win=$(sed -n 's/^"\(.*\)" "%1"$/\1/p' <<<"$command")
[ "$program_win" = "$instdir_win\\tamselpelorin.exe" ] || fail "the open command names $program_win"
(cd "$instdir" && exec "$wine" "$program_win" "$pictures_win\\magenta.bmp") >"$log" 2>&1 &
pid=$!
wid=$(wait_window '^TamselPelorinV1\.0测试版' 60) || fail "the main window did not appear for a file to open"
client_origin "$wid"
if ! poll_until "the opened picture in the picture box" 30 box_centre_near FF00FF 0; then
  cp "$scratch/window.png" "$artifacts/open-with.png" 2>/dev/null || true
  fail "the picture box centre is ${box_centre:-unreadable}, not the opened magenta picture (window: $artifacts/open-with.png)"
fi
echo "opened $pictures_win\\magenta.bmp: picture box centre #$box_centre"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
xdotool key Escape
wait_for_exit "$pid" $((30 * scale))
[ "$exit_status" = 0 ] || fail "Esc ended the program with status $exit_status after opening a file"
pid=""

# 5. A broken SkinH_EL.dll: the error box, then status -1 as Windows sees it.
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

# 6. A silent uninstall.
"$wine" "$instdir_win\\Uninstall.exe" /S || fail "the uninstaller ended with status $?"
/usr/lib/wine/wineserver -w
[ ! -e "$instdir" ] || { ls -la "$instdir"; fail "the uninstaller left $instdir"; }
[ ! -e "$startmenu" ] || fail "the uninstaller left the Start-menu entry"
[ -f "$saved" ] || fail "the uninstaller removed the saved picture"
# Its "Open with" entries are gone; the extension keys and the other
# program's association stay.
reg_query "$classes\\$progid" >/dev/null && fail "the uninstaller left $progid"
reg_query "$classes\\Applications\\tamselpelorin.exe" >/dev/null \
  && fail "the uninstaller left Applications\\tamselpelorin.exe"
for ext in $extensions; do
  reg_query "$classes\\$ext" >/dev/null || fail "the uninstaller removed the $ext key"
  reg_query "$classes\\$ext\\OpenWithProgids" /v "$progid" >/dev/null \
    && fail "the uninstaller left $progid under $ext"
done
other_program_kept uninstaller
echo "open with entries removed, the other program's .jpg association kept"
echo "installer check passed"
