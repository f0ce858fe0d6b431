#!/bin/bash
# Drives the window program like an operator on a virtual X display and
# takes screenshots: the sample workbook opened and converted, the save
# dialog and its confirmation, a workbook with problems and its error report,
# the grid after a double click on a problem line, and the busy dialog over
# the window while a result of 300,000 lines goes into the pane. The saved
# file is compared byte for byte with what excel2xml writes for the same
# workbook.
#
# Usage: scripts/screenshot_window.sh [BUILD_DIR] [OUT_DIR]
# Needs: Xvfb, xdotool, ImageMagick (import), xwd (x11-apps), installed
# here when missing;
# a built proMain and excel2xml. With E2X_WM=openbox (or another window
# manager) the windows get title bars.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-/tmp/e2x-screenshots}
display=${E2X_DISPLAY:-:97}
mkdir -p "$out"
out=$(cd "$out" && pwd)

pro_main="$build/app/proMain"
excel2xml="$build/cli/excel2xml"
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v import >/dev/null || need+=(imagemagick)
command -v xwd >/dev/null || need+=(x11-apps)
if [ -n "${E2X_WM:-}" ] && ! command -v "$E2X_WM" >/dev/null; then
  need+=("$E2X_WM")
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
    --no-install-recommends "${need[@]}"
fi
for tool in Xvfb xdotool import xwd "$pro_main" "$excel2xml"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
pro_pid=
wm_pid=
cleanup() {
  [ -n "$pro_pid" ] && kill "$pro_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
if [ -n "${E2X_WM:-}" ]; then
  "$E2X_WM" >"$out/wm.log" 2>&1 &
  wm_pid=$!
  sleep 1
fi

# The id of the visible window whose title matches the regular expression.
wait_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  exit 1
}
wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "window $1 did not close" >&2
  exit 1
}
shot() {  # shot WINDOW NAME
  sleep 0.4
  import -window "$1" "$out/$2.png"
  echo "$out/$2.png"
}
# click WINDOW X Y: a left click at client coordinates of WINDOW.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}
# Types a full path into the file dialog that is open and confirms it.
answer_file_dialog() {
  local dialog
  dialog=$(wait_window "$1")
  xdotool windowfocus --sync "$dialog"
  xdotool mousemove --window "$dialog" 20 20
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  xdotool key Return
  wait_gone "$1"
}
# Closes the message box titled by the regular expression with Enter.
confirm_message() {
  local box
  box=$(wait_window "$1")
  xdotool windowfocus --sync "$box"
  shot "$box" "$2"
  xdotool key Return
  wait_gone "$1"
}

caption='^EXCEL生成XML工具$'
"$pro_main" "$root/examples/sample.csv" >"$out/proMain.log" 2>&1 &
pro_pid=$!
main=$(wait_window "$caption")
xdotool windowfocus --sync "$main"
shot "$main" 1-opened

# Control centres at 96 dpi, from the window's design.
generate_x=307 generate_y=362
save_x=307 save_y=439
open_x=304 open_y=297
exit_x=304 exit_y=516

click "$main" "$generate_x" "$generate_y"
shot "$main" 2-generated

click "$main" "$save_x" "$save_y"
sleep 0.5
dialog=$(wait_window '^(另存为|Save As)$')
shot "$dialog" 3-save-dialog
answer_file_dialog '^(另存为|Save As)$' "$out/sample-window"
confirm_message '提示$' 4-saved-message
shot "$main" 4-after-save
"$excel2xml" -o "$out/sample-excel2xml.xml" "$root/examples/sample.csv"
if cmp "$out/sample-window.xml" "$out/sample-excel2xml.xml"; then
  echo "saved file equals the excel2xml output ($(stat -c %s "$out/sample-window.xml") bytes)"
else
  echo "saved file differs from the excel2xml output" >&2
  exit 1
fi

# A workbook with problems: an empty name, a short mobile number and a
# repeated identity card number, far enough down to need scrolling.
{
  head -1 "$root/examples/sample.csv"
  for i in $(seq 1 60); do
    echo "人员$i,身份证,1101011990030$((70000 + i)),男,1990-03-07,汉族,群众,本科,北京大学,北京市东城区,北京市东城区东华门大街${i}号,,138001$((30000 + i)),100010,p$i@example.com"
  done
  echo ",身份证,110101199003079999,女,1995-11-20,回族,中共党员,硕士,复旦大学,上海市徐汇区,上海市徐汇区漕溪北路2号,,139123,200030,"
  echo "王芳,护照,110101199003070007,女,1988-02-30,满族,群众,大专,辽宁职业学院,辽宁省沈阳市,辽宁省沈阳市和平区南京街3号,,15012345678,110001,"
} >"$out/problems.csv"
click "$main" "$open_x" "$open_y"
answer_file_dialog '^(打开|Open)$' "$out/problems.csv"
click "$main" "$generate_x" "$generate_y"
shot "$main" 5-error-report

# A double click on the report's third line (the short mobile number) shows
# its cell in the grid.
click "$main" 600 289
xdotool click --repeat 2 --delay 80 1
shot "$main" 6-problem-cell

# Ctrl+E: one dialog for what goes back to the school, the marked workbook
# proposed, CSV the other type (the pane's context menu offers it too, see
# 15-pane-menu); then Ctrl+T, the template.
xdotool windowfocus --sync "$main"
xdotool key ctrl+e
dialog=$(wait_window '^(另存为|Save As)$')
shot "$dialog" 6a-export-dialog
answer_file_dialog '^(另存为|Save As)$' "$out/problems.problems.xlsx"
confirm_message '提示$' 6b-exported-message
"$excel2xml" --table "$out/problems.problems.xlsx" >"$out/marked-table.json"
"$excel2xml" --table "$out/problems.csv" >"$out/source-table.json"
cmp "$out/marked-table.json" "$out/source-table.json"
xdotool windowfocus --sync "$main"
xdotool key ctrl+t
answer_file_dialog '^(另存为|Save As)$' "$out/template.xlsx"
confirm_message '提示$' 6d-template-message

# A file that cannot be read ends in the default error box; the window
# keeps the table and the report.
click "$main" "$open_x" "$open_y"
answer_file_dialog '^(打开|Open)$' "$out/no-such-workbook.xls"
confirm_message '^Execel生成XML工具$' 7-error-box
shot "$main" 8-after-failed-open

# A large result: the window keeps painting while the pane takes it in,
# under the busy dialog, which has no title-bar buttons and its whole title.
{
  head -1 "$root/examples/sample.csv"
  seq 1 300000 | awk '{ printf "人员%d,身份证,1101011990%08d,男,1990-03-07,汉族,群众,本科,北京大学,北京市东城区,北京市东城区东华门大街1号,,138%08d,100010,\n", $1, $1, $1 }'
} >"$out/large.csv"
click "$main" "$open_x" "$open_y"
answer_file_dialog '^(打开|Open)$' "$out/large.csv"
sleep 0.5
wait_gone '^Execel生成XML工具$'
click "$main" "$generate_x" "$generate_y"
sleep 0.6
import -window root "$out/9-busy-large-result.png"
echo "$out/9-busy-large-result.png"
wait_gone '^Execel生成XML工具$'
shot "$main" 10-large-result

# A workbook that holds more than is read: a record below a blank row and
# a sixteenth column; one label is a near miss. The import warns once, the
# status line counts the notices, Ctrl+I lists them and Enter on one goes
# to its cell; Ctrl+S exports the problem list as CSV.
{
  head -1 "$root/examples/sample.csv" | sed 's/$/,备注/'
  echo "张伟,身份证,110101199003071234,男,1990-03-07,汉,群众,本科,北京大学,北京市东城区,北京市东城区东华门大街1号,,13800138000,100010,a@example.com,多出的一列"
  echo "李娜,身份证,110101199003072345,女,1990-03-07,汉族,党员,本科,北京大学,北京市东城区,北京市东城区东华门大街2号,,１３８００１３８００１,100010,b@example.com"
  echo ""
  echo "王芳,身份证,110101199003073456,女,1990-03-07,汉族,群众,本科,北京大学,北京市东城区,北京市东城区东华门大街3号,,13800138002,100010,c@example.com"
} >"$out/notices.csv"
click "$main" "$open_x" "$open_y"
answer_file_dialog '^(打开|Open)$' "$out/notices.csv"
confirm_message '提示$' 11-unread-warning
click "$main" "$generate_x" "$generate_y"
shot "$main" 12-notices-status
xdotool key ctrl+i
list=$(wait_window '^未导入的数据和提示$')
xdotool windowfocus --sync "$list"
shot "$list" 13-notices-dialog
xdotool key Down Down Down Return
wait_gone '^未导入的数据和提示$'
shot "$main" 14-notice-cell
# The pane's context menu, with the export.
xdotool mousemove --window "$main" 600 400 click 3
sleep 0.5
# The menu holds the pointer, so the whole screen is taken.
xwd -root -silent | convert xwd:- "$out/15-pane-menu.png" && echo "$out/15-pane-menu.png"
xdotool key Escape
sleep 0.3
xdotool windowfocus --sync "$main"
click "$main" 600 400
xdotool key ctrl+s
answer_file_dialog '^(另存为|Save As)$' "$out/problems-export"
confirm_message '提示$' 16-exported-message
head -c 400 "$out/problems-export.csv" | od -c | head -3

click "$main" "$exit_x" "$exit_y"
for _ in $(seq 50); do kill -0 "$pro_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pro_pid" 2>/dev/null; then
  echo "proMain did not end after 退出" >&2
  exit 1
fi
wait "$pro_pid" && echo "proMain ended with exit code 0"
pro_pid=
