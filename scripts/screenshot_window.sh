#!/bin/bash
# Drives the window program like an operator on a virtual X display and
# takes screenshots: the sample workbook opened and converted, the save
# dialog and its confirmation, a workbook with problems and its error report,
# the grid after a double click on a problem line, and a result of 300,000
# lines (under the busy dialog while it is made, when that outlasts the
# dialog's delay). The saved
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

# Settings of its own (the dialogs' folders, the recent workbooks), and no
# outputs of an earlier run: the save asks before it replaces a file.
export XDG_CONFIG_HOME="$out/config"
rm -rf "$XDG_CONFIG_HOME"
rm -f "$out/sample-window.xml" "$out/problems-export.csv"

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

# Screenshots the list of notices and hints that is open, then closes it.
close_list() {
  local list
  list=$(wait_window '^未导入的数据和提示$')
  xdotool windowfocus --sync "$list"
  shot "$list" "$1"
  xdotool key Escape
  wait_gone '^未导入的数据和提示$'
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

# Two of the sample's identity numbers have a wrong check character: the
# check passes, and a box says so before the list of hints opens.
click "$main" "$generate_x" "$generate_y"
confirm_message '^\^-\^提示$' 2-identity-hints-box
close_list 2-identity-hints-list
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

# Saving again: the dialog proposes the workbook's own name in the folder
# of the last save; the name of the file saved before is asked about, and
# No (the default) leaves it as it was.
printf 'an older file' >"$out/sample-window-old.xml"
click "$main" "$save_x" "$save_y"
sleep 0.5
dialog=$(wait_window '^(另存为|Save As)$')
shot "$dialog" 4a-save-proposal
answer_file_dialog '^(另存为|Save As)$' "$out/sample-window-old"
confirm_message '提示$' 4b-replace-question
if [ "$(cat "$out/sample-window-old.xml")" = "an older file" ]; then
  echo "the file asked about was left as it was"
else
  echo "the file asked about was replaced" >&2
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
# The window reads the workbook once the dialog is gone, its commands
# waiting meanwhile: a click at once would be lost.
xdotool windowfocus --sync "$main"
sleep 0.5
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

# A large result: the window keeps painting while it is made, under the
# busy dialog (no title-bar buttons, its whole title) once that outlasts its
# delay; the pane shows it at once.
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
confirm_message '^\^-\^提示$' 10-large-hints-box
close_list 10-large-hints-list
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

# A school's workbook (XML Spreadsheet 2003) whose first worksheet, hidden,
# holds instructions: the box says which was read, the notices offer the
# other worksheet, and choosing it reads it instead.
school_xml() {
  cat <<XML
<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="填表说明"><Table>
  <Row><Cell><Data ss:Type="String">填表说明：每人一行，证件号码按文本填写</Data></Cell></Row>
  <Row><Cell><Data ss:Type="String">出生日期写成 1990-03-07</Data></Cell></Row>
 </Table>
 <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><Visible>SheetHidden</Visible></WorksheetOptions>
 </Worksheet>
 <Worksheet ss:Name="报名表"><Table>
XML
  head -1 "$root/examples/sample.csv" | tr ',' '\n' | sed 's|.*|<Cell><Data ss:Type="String">&</Data></Cell>|' | { printf '<Row>'; tr -d '\n'; printf '</Row>\n'; }
  for name in "$@"; do
    echo "张伟,身份证,110101199003071234,男,1990-03-07,汉族,群众,本科,北京大学,北京市东城区,北京市东城区东华门大街1号,,13800138000,100010,a@example.com" |
      sed "s/张伟/$name/" | tr ',' '\n' | sed 's|.*|<Cell><Data ss:Type="String">&</Data></Cell>|' | { printf '<Row>'; tr -d '\n'; printf '</Row>\n'; }
  done
  echo ' </Table></Worksheet>'
  echo '</Workbook>'
}
school_xml 张伟 >"$out/school.xml"
click "$main" "$open_x" "$open_y"
answer_file_dialog '^(打开|Open)$' "$out/school.xml"
confirm_message '提示$' 17-hidden-first-sheet
shot "$main" 18-instructions-read
xdotool windowfocus --sync "$main"
click "$main" 600 400
xdotool key ctrl+i
list=$(wait_window '^未导入的数据和提示$')
xdotool windowfocus --sync "$list"
xdotool key End
sleep 0.3
list=$(wait_window '^未导入的数据和提示$')
shot "$list" 19-other-sheet-offered
xdotool key Return
wait_gone '^未导入的数据和提示$'
shot "$main" 20-other-sheet-read

# The school's fix, saved over the workbook: the status line says so, and
# F5 reads it again, the same worksheet.
sleep 1.1
school_xml 张伟 李娜 >"$out/school.xml.new"
mv "$out/school.xml.new" "$out/school.xml"
sleep 1
shot "$main" 21-changed-on-disk
xdotool windowfocus --sync "$main"
xdotool key F5
sleep 0.5
shot "$main" 22-read-again

# The open dialog starts in the folder last used and offers the recent
# workbooks.
click "$main" "$open_x" "$open_y"
dialog=$(wait_window '^(打开|Open)$')
shot "$dialog" 23-open-dialog-recent
click "$dialog" 340 389
sleep 0.3
sleep 0.3; import -window root "$out/23b-recent-list.png" && echo "$out/23b-recent-list.png"
xdotool key Escape
sleep 0.3
xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait_gone '^(打开|Open)$'

# F1: the help window.
xdotool windowfocus --sync "$main"
xdotool key F1
help=$(wait_window '^帮助')
shot "$help" 24-help
xdotool windowfocus --sync "$help"
xdotool key Escape
wait_gone '^帮助'
xdotool windowfocus --sync "$main"

click "$main" "$exit_x" "$exit_y"
for _ in $(seq 50); do kill -0 "$pro_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pro_pid" 2>/dev/null; then
  echo "proMain did not end after 退出" >&2
  exit 1
fi
wait "$pro_pid" && echo "proMain ended with exit code 0"
pro_pid=
