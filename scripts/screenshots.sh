#!/bin/sh
# Screenshots of the main window's three steps, the options dialog, the
# template editor, the about box and the generation dialog at scale 1 and 2,
# made on a real X display (Xvfb) with a window manager (openbox) for a
# person to look at, and of the README's walk-through: a "Basic Character
# Set" page saved by the program, written in Comic Neue (a face with small
# letters of its own, loaded from its file) by the tests' page generator in
# place of a scan, loaded, generated, adjusted, kerned, saved
# and installed in a sandbox. They are written to $1, by default
# /tmp/quillane-shots/scale1 and .../scale2, with the pages and the fonts of
# the walk-through; the walk-through's pictures of scale 1 are then copied,
# optimised, into docs/images/ for the README.
# Every text in the pictures is drawn with fonts scripts/deps.sh installs,
# through a fontconfig configuration of our own that offers those font files
# alone, so that the pictures are the same bytes on every machine that has
# them, whatever other fonts it carries.
# Usage: scripts/screenshots.sh [folder] [build folder, default build/test]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/quillane-shots}
build=${2:-build/test}
tests="$build/tests/app_tests"
[ -x "$tests" ] || tests=$(find "$build" -name app_tests -type f -perm -u+x | head -n 1)
"$top/scripts/deps.sh" screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fonts: DejaVu (the window's), Liberation (Arial's and Times New
# Roman's metrics) and Humor Sans (the step labels), file by file from their
# packages (the page's handwriting is read from its file, not through
# fontconfig); fontconfig's rules for them spelt out
# here rather than read from /etc/fonts, whose rules differ between machines.
files=$(dpkg -L fonts-dejavu-core fonts-liberation2 fonts-humor-sans | grep -E '\.(ttf|otf)$' | sort)
dirs=$(for f in $files; do dirname "$f"; done | sort -u)
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  for dir in $dirs; do echo "  <dir>$dir</dir>"; done
  echo "  <cachedir>$work/fontconfig</cachedir>"
  echo '  <selectfont>'
  echo '    <rejectfont>'
  for dir in $dirs; do echo "      <glob>$dir/*</glob>"; done
  echo '    </rejectfont>'
  echo '    <acceptfont>'
  for f in $files; do echo "      <glob>$f</glob>"; done
  echo '    </acceptfont>'
  echo '  </selectfont>'
  cat <<'RULES'
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>sans</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Arial</family><accept><family>Liberation Sans</family></accept></alias>
  <alias binding="same"><family>Helvetica</family><accept><family>Liberation Sans</family></accept></alias>
  <alias binding="same"><family>Times New Roman</family><accept><family>Liberation Serif</family></accept></alias>
  <alias binding="same"><family>Times</family><accept><family>Liberation Serif</family></accept></alias>
  <alias binding="same"><family>Courier New</family><accept><family>Liberation Mono</family></accept></alias>
  <alias binding="same"><family>Courier</family><accept><family>Liberation Mono</family></accept></alias>
  <!-- The step labels are drawn in Comic Sans MS: Humor Sans stands in. -->
  <alias binding="same"><family>Comic Sans MS</family><accept><family>Humor Sans</family></accept></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
RULES
} >"$work/fonts.conf"
FONTCONFIG_FILE="$work/fonts.conf"
export FONTCONFIG_FILE

# The window manager's frames in its stock theme, the title in DejaVu Sans;
# its own settings and fonts folder kept out of the user's home.
mkdir -p "$work/wm"
cat >"$work/wm/rc.xml" <<'RC'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>8</size><weight>bold</weight><slant>normal</slant></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>8</size><weight>bold</weight><slant>normal</slant></font>
  </theme>
  <desktops><number>1</number></desktops>
</openbox_config>
RC
cat >"$work/session.sh" <<'SESSION'
#!/bin/sh
# Under xvfb-run: openbox first, the screenshots once it manages the screen.
XDG_CONFIG_HOME="$WM_HOME/config" XDG_DATA_HOME="$WM_HOME/data" XDG_CACHE_HOME="$WM_HOME/cache" \
  openbox --sm-disable --config-file "$WM_HOME/rc.xml" >/dev/null 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  if [ "$i" -gt 100 ]; then echo "openbox did not start" >&2; kill "$wm"; exit 1; fi
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$wm"
exit "$status"
SESSION
chmod +x "$work/session.sh"

# Scale 1 on a 1366 x 768 screen, scale 2 on a 1600 x 1000 one: the
# smallest screens the windows must fit.
for scale in 1 2; do
  if [ "$scale" = 1 ]; then screen=1366x768x24; else screen=1600x1000x24; fi
  mkdir -p "$out/scale$scale"
  # The X libraries keep allocations for the process's life: no leak report
  # from a sanitizer build.
  WM_HOME="$work/wm" ASAN_OPTIONS=detect_leaks=0 QUILLANE_SHOTS_DIR="$out/scale$scale" QT_QPA_PLATFORM=xcb \
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 $screen" "$work/session.sh" \
    "$tests" --gtest_also_run_disabled_tests --gtest_filter=Screenshots.DISABLED_TheWindowsAPersonSees
done
mkdir -p "$top/docs/images"
for shot in "$out"/scale1/walk_*.png; do
  # Written anew (optipng keeps a backup of a file it overwrites).
  rm -f "$top/docs/images/$(basename "$shot")"
  optipng -quiet -o2 -strip all -out "$top/docs/images/$(basename "$shot")" "$shot"
done
echo "Screenshots in $out; the README's pictures in docs/images"
