#!/usr/bin/env bash
# Builds the Debian package of a build folder with cpack, checks it with
# lintian (no error, no warning), checks its control fields and contents,
# unpacks it into a scratch root, makes that root read-only and starts the
# installed program from it, through its link in /usr/bin, in a real X
# session with LD_LIBRARY_PATH unset. The program lies in its own folder,
# /usr/lib/tamselpelorin, with the skin module beside it, and has no library
# search path of its own: it must come up skinned with the installed module,
# found in its own folder, which it cannot write.
#
# Skinned is seen from outside in two ways:
#  - the process has SkinH_EL.dll mapped from the scratch root's library
#    folder (and from nowhere else);
#  - the most frequent colour of the window's client area (the window
#    background between the controls) is the start-up skin's "window"
#    colour, which differs from the unskinned Fusion background #efefef.
#
# Before that, what the desktop sees of the package:
#  - icons of 48, 128 and 256 pixels in the hicolor theme, named by the
#    desktop entry and the metainfo;
#  - the manual page and the changelog, compressed;
#  - the desktop entry validates, starts the program on a file (%f) and
#    offers it for JPEG, GIF, BMP, ICO, CUR and PCX: update-desktop-database,
#    run on a copy of the package's applications folder, lists it for the
#    MIME type this machine's shared-mime-info gives each of the extensions
#    .jpg .jpeg .gif .bmp .ico .cur .pcx;
#  - the AppStream metainfo validates together with the tree it names
#    (appstreamcli validate-tree, without the network) and provides the
#    desktop entry's MIME types;
#  - /usr/share/doc/tamselpelorin/copyright is in Debian's machine-readable
#    copyright format, gives the MIT License of LICENSE for Files: *, names
#    Qt's LGPL-3 with the path of its text, and every licence it names has
#    a text.
#
# package_test.sh <build dir> <source dir> <folder of the built .she skins>
set -euo pipefail
[ -n "${TP_TRACE:-}" ] && set -x
build=$1 source=$2 skins=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$source/tests/e2e/xsession.sh"
reexec_in_xvfb 1280x1024x24 "$0" "$@"

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
wm_pid=""
cleanup() {
  local status=$?
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
  [ $status -eq 0 ] || show_logs
}
trap cleanup EXIT

# 1. The package.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(find "$scratch/out" -maxdepth 1 -name 'tamselpelorin_*.deb' | sed -n 1p)
[ -n "$deb" ] || { cat "$scratch/cpack.log"; fail "cpack made no tamselpelorin_*.deb"; }
echo "package: $(basename "$deb")"

# lintian, with its default profile and no overrides: any error or warning
# fails the test. Its informational notes are shown, not judged.
command -v lintian >/dev/null || fail "lintian is missing (tools/deps.sh installs it)"
lintian_status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
sed 's/^/  lintian: /' "$scratch/lintian.log"
grep -E '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"
[ $lintian_status -eq 0 ] || fail "lintian ended with status $lintian_status"
echo "lintian: no error, no warning"

dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends | tee "$scratch/fields"
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libgif7 fonts-wqy-microhei qt6-translations-l10n; do
  grep -Eq "(^|[ ,|])$dep([ ,(]|$)" <<<"$depends" || fail "Depends lacks $dep"
done
[ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no Maintainer"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '(postinst|postrm|preinst|prerm)$' \
  && fail "the package has maintainer scripts: $(dpkg-deb --ctrl-tarfile "$deb" | tar -t | paste -sd' ')"

dpkg-deb --contents "$deb" | awk '{print $6}' >"$scratch/contents"
metainfo_id=cn.tamselpelorin.TamselPelorin
program_dir=./usr/lib/tamselpelorin
for f in ./usr/bin/tamselpelorin $program_dir/tamselpelorin $program_dir/SkinH_EL.dll \
         ./usr/share/applications/tamselpelorin.desktop \
         ./usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/tamselpelorin.png \
         ./usr/share/metainfo/$metainfo_id.metainfo.xml \
         ./usr/share/man/man1/tamselpelorin.1.gz \
         ./usr/share/doc/tamselpelorin/changelog.gz \
         ./usr/share/doc/tamselpelorin/copyright; do
  grep -qx "$f" "$scratch/contents" || fail "package lacks $f"
done
stray=$(grep -E '^\./usr/lib/[^/]+$' "$scratch/contents" || true)
[ -z "$stray" ] || fail "files lie loose in /usr/lib: $stray"

# 2. The scratch root, read-only.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/tamselpelorin
module=$root/${program_dir#./}/SkinH_EL.dll
link=$(readlink "$program") || fail "/usr/bin/tamselpelorin is not a link"
echo "/usr/bin/tamselpelorin -> $link"
[ "$link" = ../lib/tamselpelorin/tamselpelorin ] || fail "/usr/bin/tamselpelorin points to $link"

# The icons, each of its size, and the names the desktop entry and the
# metainfo give them.
for size in 48 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/tamselpelorin.png
  got=$(identify -format '%wx%h' "$icon") || fail "the ${size}px icon is not a picture"
  [ "$got" = "${size}x${size}" ] || fail "the ${size}px icon is $got"
done
grep -qx 'Icon=tamselpelorin' "$root/usr/share/applications/tamselpelorin.desktop" \
  || fail "the desktop entry does not name the icon"

# The manual page: the command, its file argument, the files it writes.
manual=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/tamselpelorin.1.gz" 2>&1) || fail "man cannot show the manual page"
for words in 'tamselpelorin \[picture\]' '处理后的图片\(TamselPelorin\)\.jpg' 'SkinH_EL\.dll'; do
  grep -Eq "$words" <<<"$manual" || fail "the manual page lacks $words"
done
# The changelog's newest entry is the package's version.
version=$(dpkg-deb --field "$deb" Version)
top=$(zcat "$root/usr/share/doc/tamselpelorin/changelog.gz" | sed -n 1p)
[[ "$top" == "tamselpelorin ($version) "* ]] || fail "the changelog begins with $top, not version $version"

# The desktop entry: valid, opens a file, offered for the picture types.
for tool in desktop-file-validate update-desktop-database appstreamcli; do
  command -v $tool >/dev/null || fail "$tool is missing (tools/deps.sh installs it)"
done
entry=$root/usr/share/applications/tamselpelorin.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=tamselpelorin %f' "$entry" || fail "the desktop entry does not pass a file: $(grep '^Exec=' "$entry")"
mime_types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | grep . | sort)
echo "desktop entry MIME types: $(paste -sd' ' <<<"$mime_types")"
for type in image/jpeg image/gif image/bmp image/x-bmp image/vnd.microsoft.icon image/x-icon \
            image/x-win-bitmap image/vnd.zbrush.pcx image/x-pcx; do
  grep -qx "$type" <<<"$mime_types" || fail "the desktop entry lacks $type"
done
# The desktop database of the package's applications folder alone, made in
# a copy so that the scratch root stays what the package holds.
cp -r "$root/usr/share/applications" "$scratch/applications"
update-desktop-database "$scratch/applications" || fail "update-desktop-database failed"
cache=$scratch/applications/mimeinfo.cache
[ -f "$cache" ] || fail "update-desktop-database wrote no mimeinfo.cache"
offered() { grep -q "^$1=\(.*;\)\{0,1\}tamselpelorin\.desktop;" "$cache"; }
for ext in jpg jpeg gif bmp ico cur pcx; do
  type=$(sed -n "s/^[0-9]*:\([^:]*\):\*\.$ext\$/\1/p" /usr/share/mime/globs2 | sed -n 1p)
  [ -n "$type" ] || fail "shared-mime-info knows no type for .$ext"
  offered "$type" || { cat "$cache"; fail "the desktop database does not offer the program for .$ext ($type)"; }
  echo "  .$ext: $type=$(sed -n "s|^$type=||p" "$cache")"
done
for type in $mime_types; do
  offered "$type" || fail "the desktop database does not offer the program for $type"
done

# The AppStream metainfo, with the desktop entry it launches.
metainfo=$root/usr/share/metainfo/$metainfo_id.metainfo.xml
appstreamcli validate-tree --no-net "$root" || fail "the metainfo does not validate"
python3 - "$metainfo" "$metainfo_id" "$mime_types" <<'EOF' || fail "the metainfo does not match the desktop entry"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
checks = {
    "id": root.findtext("id") == sys.argv[2],
    "launchable": root.findtext("launchable[@type='desktop-id']") == "tamselpelorin.desktop",
    "icon": root.findtext("icon[@type='stock']") == "tamselpelorin",
    "project_license": root.findtext("project_license") == "MIT",
    "release 1.0": root.find("releases/release[@version='1.0']") is not None,
    "content_rating": root.find("content_rating") is not None,
    "mediatypes": sorted(m.text for m in root.findall("provides/mediatype")) == sorted(sys.argv[3].split()),
}
for name, ok in checks.items():
    print(f"  metainfo {name}: {'ok' if ok else 'WRONG'}")
sys.exit(0 if all(checks.values()) else 1)
EOF

# The copyright file.
python3 - "$root/usr/share/doc/tamselpelorin/copyright" "$source/LICENSE" <<'EOF' || fail "the copyright file is wrong"
import os, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
# Paragraphs of fields; a field's further lines begin with a space.
paragraphs = []
for block in re.split(r"\n\s*\n", text.strip("\n")):
    fields, name = {}, None
    for line in block.split("\n"):
        if line[:1] in (" ", "\t"):
            if name is None: sys.exit(f"continuation line without a field: {line!r}")
            fields[name] += "\n" + line[1:]
        else:
            m = re.match(r"([A-Za-z][A-Za-z0-9-]*):\s?(.*)$", line)
            if not m: sys.exit(f"not a field: {line!r}")
            name = m.group(1); fields[name] = m.group(2)
    paragraphs.append(fields)
header, rest = paragraphs[0], paragraphs[1:]
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    sys.exit(f"Format is {header.get('Format')!r}")
files = [p for p in rest if "Files" in p]
licences = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p}
for p in files:
    if "Copyright" not in p or "License" not in p: sys.exit(f"Files: {p['Files']} lacks Copyright or License")
    first, *body = p["License"].split("\n")
    for name in re.split(r"\s+(?:and|or)\s+", first):
        if not body and name not in licences: sys.exit(f"the licence {name} has no text")
star = [p for p in files if p["Files"].split() == ["*"]]
if not star or star[0]["License"] != "MIT": sys.exit("Files: * is not under the MIT License")
if "TamselPelorin developers" not in star[0]["Copyright"]: sys.exit("Files: * names another copyright holder")
# The MIT text is LICENSE's, without its title and copyright line.
mit = "\n".join(l if l != "." else "" for l in licences.get("MIT", "").split("\n")[1:])
own = open(sys.argv[2]).read().split("\n\n", 2)[2].strip()
if " ".join(mit.split()) != " ".join(own.split()): sys.exit("the MIT text differs from LICENSE")
lgpl = licences.get("LGPL-3", "")
for path in re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.-]+", lgpl):
    if not os.path.exists(path): sys.exit(f"{path} does not exist")
if "/usr/share/common-licenses/LGPL-3" not in lgpl: sys.exit("no pointer to the LGPL-3 text")
for library in ("Qt 6", "libjpeg-turbo", "giflib"):
    if library not in header.get("Comment", ""): sys.exit(f"the notices do not name {library}")
print(f"copyright: {len(files)} Files paragraphs, licences with texts: {', '.join(licences)}")
EOF
# No library search path of its own (lintian's custom-library-search-path
# too): the module is found in the program's folder.
runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')
[ -z "$runpath" ] || fail "the installed program has a library search path: $runpath"
chmod -R a-w "$root"
# Root writes through missing write permission; without the capability to
# override file permissions it meets them like any user.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --bounding-set=-dac_override,-dac_read_search --)
fi
"${as_user[@]}" touch "$root/usr/bin/probe" 2>/dev/null && fail "the scratch root is writable"

# 3. The installed program, started from the read-only folder.
skin_number=$(sed -n 's/.*kStartupSkin = \([0-9]\+\);.*/\1/p' "$source/app/skin/skin_library.h")
[ -n "$skin_number" ] || fail "start-up skin number not found"
window_colour=$(sed -n 's/^window = \(#[0-9a-fA-F]\{6\}\)$/\1/p' "$skins/$skin_number.she" | tr a-f A-F)
[ -n "$window_colour" ] || fail "skin $skin_number has no window colour"
[ "$window_colour" != "#EFEFEF" ] || fail "skin $skin_number looks like the unskinned background"

unset LD_LIBRARY_PATH LD_PRELOAD
export QT_QPA_PLATFORM=xcb
start_window_manager
mkdir "$scratch/cwd" && cd "$scratch/cwd"
"${as_user[@]}" "$program" >"$artifacts/program.log" 2>&1 &
pid=$!
wid=$(wait_for_window 'TamselPelorinV1\.0') || fail "the installed program showed no window"
wait_for_frame "$wid"
kill -0 "$pid" || fail "the installed program ended"

maps=$(grep 'SkinH_EL\.dll' "/proc/$pid/maps" | awk '{print $6}' | sort -u)
echo "skin module mapped from: $maps"
[ "$maps" = "$(realpath "$module")" ] || fail "the skin module is not the installed one"
[ ! -e "$root/usr/bin/SkinH_EL.dll" ] || fail "a module appeared beside the link"

# The window's first paint may still be on its way: look until it is there.
in_skin_colours() {
  import -window "$wid" "$scratch/window.png" 2>/dev/null || return 1
  dominant=$(convert "$scratch/window.png" -format %c histogram:info:- | sort -rn | sed -n 1p \
             | grep -o '#[0-9A-Fa-f]\{6\}' | sed -n 1p | tr a-f A-F)
  [ "$dominant" = "$window_colour" ]
}
dominant=""
poll_until "the window in skin $skin_number's colours" 5 in_skin_colours || true
echo "most frequent colour $dominant, skin $skin_number window colour $window_colour"
[ "$dominant" = "$window_colour" ] || fail "the window is not in skin $skin_number's colours"

wait_for_focus "$wid"
xdotool key Escape
wait_for_exit "$pid" 10
pid=""
echo "exit status $exit_status"
[ "$exit_status" = "0" ] || fail "the installed program did not end cleanly"
echo "package test passed"
