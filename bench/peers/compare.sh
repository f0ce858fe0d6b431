#!/bin/bash
# Whole-process comparison of excel2xml with the tools an operator would pick
# instead, on the same workbooks in the same run:
#
#   excel2xml   build/cli/excel2xml -o out.xml INPUT
#   python      xml_peer.py: xlrd (.xls) or openpyxl (.xlsx) doing the same
#               checks and writing the same XML (its bytes are compared)
#   pandas      pandas.read_excel, then to_csv
#   libreoffice soffice --headless --convert-to csv
#   sheetjs     SheetJS (npm package "xlsx") under node, writing CSV
#   floor       reading the input and writing the bytes excel2xml wrote
#
# Prints, per workload and tool, the median wall time of RUNS fresh
# processes, its ratio to excel2xml and the peak memory (largest resident
# set of the runs, from /usr/bin/time). A peer that is missing, fails or
# runs past the timeout is shown as such.
#
#   bash bench/peers/compare.sh [options] [WORKDIR]
#
#   --install         install the peers first (apt-get, and npm into
#                     $XDG_CACHE_HOME/e2x-peers); needs root or sudo
#   --runs N          runs per tool and workload (default 3)
#   --million-runs N  runs for the 1,000,000-record workload (default RUNS)
#   --timeout S       seconds one run may take (default 300)
#   --sizes LIST      record counts, comma-separated, of
#                     1000,10000,65535,1000000 (default all)
#   --formats LIST    xls,xlsx (default both)
#   --tools LIST      of excel2xml,floor,python,pandas,libreoffice,sheetjs
#                     (default all; excel2xml always runs)
#   --xlsx-from W     libreoffice (default): the .xlsx of up to 65,535
#                     records is LibreOffice's conversion of the .xls, the
#                     same records; openpyxl: scripts/make_xlsx_bench_data.py
#                     writes them (its records carry labels the code table
#                     lacks, so every tool that checks writes the report)
#   --excel2xml PATH  the tool (default build/cli/excel2xml)
#
# The workbooks are written into WORKDIR (kept, and reused by the next run
# with the same WORKDIR), or into a temporary folder removed at the end, by
# the project's generators: scripts/make_bench_workbooks.py (.xls) and
# scripts/make_xlsx_bench_data.py (the million-record .xlsx, --writer
# direct). Not part of CI.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
python=/usr/bin/python3
cache=${XDG_CACHE_HOME:-$HOME/.cache}/e2x-peers

install=0
runs=3
million_runs=
timeout_s=300
sizes=1000,10000,65535,1000000
formats=xls,xlsx
tools=excel2xml,floor,python,pandas,libreoffice,sheetjs
xlsx_from=libreoffice
excel2xml=$root/build/cli/excel2xml
workdir=

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
  case $1 in
    --install) install=1 ;;
    --runs) runs=$2; shift ;;
    --million-runs) million_runs=$2; shift ;;
    --timeout) timeout_s=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    --formats) formats=$2; shift ;;
    --tools) tools=$2; shift ;;
    --xlsx-from) xlsx_from=$2; shift ;;
    --excel2xml) excel2xml=$2; shift ;;
    -h | --help) usage 0 ;;
    -*) echo "compare.sh: unknown option $1" >&2; usage 2 >&2 ;;
    *) workdir=$1 ;;
  esac
  shift
done
million_runs=${million_runs:-$runs}
case $xlsx_from in libreoffice | openpyxl) ;; *) echo "compare.sh: --xlsx-from libreoffice|openpyxl" >&2; exit 2 ;; esac

# ---- installing the peers ----------------------------------------------

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

install_peers() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  local wanted=(time python3-xlwt python3-xlrd python3-openpyxl python3-pandas)
  command -v node >/dev/null || wanted+=(nodejs)
  command -v npm >/dev/null || wanted+=(npm)
  local missing=()
  for p in "${wanted[@]}"; do have_package "$p" || missing+=("$p"); done
  if ! command -v soffice >/dev/null; then
    if apt-cache show libreoffice-calc-nogui >/dev/null 2>&1; then
      missing+=(libreoffice-calc-nogui)
    else
      missing+=(libreoffice-calc)
    fi
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ ! -f "$cache/node_modules/xlsx/package.json" ]; then
    echo "installing SheetJS (npm xlsx) into $cache"
    mkdir -p "$cache"
    npm install --prefix "$cache" --no-audit --no-fund --no-save xlsx >/dev/null
  fi
}

[ "$install" -eq 1 ] && install_peers

[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time missing (package time; try --install)" >&2; exit 2; }
[ -x "$excel2xml" ] || { echo "compare.sh: no $excel2xml (build the project first)" >&2; exit 2; }

# ---- the workloads -----------------------------------------------------

if [ -z "$workdir" ]; then
  workdir=$(mktemp -d /tmp/e2x-peers.XXXXXX)
  trap 'rm -rf "$workdir"' EXIT
fi
mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd)
out=$workdir/out
mkdir -p "$out"
profile=$workdir/lo-profile  # LibreOffice's own user profile, made once

has() { case ",$1," in *",$2,"*) return 0 ;; *) return 1 ;; esac; }
in_list_sizes() { has "$sizes" "$1"; }

lo_convert() {  # lo_convert FILTER OUTDIR INPUT
  soffice --headless --norestore "-env:UserInstallation=file://$profile" \
    --convert-to "$1" --outdir "$2" "$3" >/dev/null 2>&1
}

make_xls() {  # make_xls RECORDS
  local f=$workdir/records_$1.xls
  if [ ! -s "$f" ]; then
    echo "writing $f" >&2
    "$python" "$root/scripts/make_bench_workbooks.py" "$f.part" "$1"
    mv "$f.part" "$f"
  fi
  echo "$f"
}

make_xlsx() {  # make_xlsx RECORDS
  local n=$1
  if [ "$n" -gt 65535 ]; then
    local f=$workdir/records_${n}_direct.xlsx
    if [ ! -s "$f" ]; then
      echo "writing $f" >&2
      "$python" "$root/scripts/make_xlsx_bench_data.py" --rows "$n" --writer direct "$f"
    fi
  elif [ "$xlsx_from" = libreoffice ] && command -v soffice >/dev/null; then
    local f=$workdir/records_$n.xlsx
    if [ ! -s "$f" ]; then
      local xls
      xls=$(make_xls "$n")
      echo "writing $f (LibreOffice from $(basename "$xls"))" >&2
      mkdir -p "$workdir/convert"
      lo_convert "xlsx:Calc MS Excel 2007 XML" "$workdir/convert" "$xls"
      mv "$workdir/convert/records_$n.xlsx" "$f"
    fi
  else
    [ "$xlsx_from" = libreoffice ] && echo "no LibreOffice: the .xlsx comes from make_xlsx_bench_data.py" >&2
    local f=$workdir/records_${n}_openpyxl.xlsx
    if [ ! -s "$f" ]; then
      echo "writing $f" >&2
      "$python" "$root/scripts/make_xlsx_bench_data.py" --rows "$n" --writer openpyxl "$f"
    fi
  fi
  echo "$f"
}

workloads=()
for n in 1000 10000 65535; do
  in_list_sizes $n && has "$formats" xls && workloads+=("$(make_xls $n)")
done
for n in 1000 10000 65535 1000000; do
  in_list_sizes $n && has "$formats" xlsx && workloads+=("$(make_xlsx $n)")
done
[ ${#workloads[@]} -gt 0 ] || { echo "compare.sh: no workload chosen" >&2; exit 2; }

# ---- the tools ---------------------------------------------------------

missing_reason() {  # why TOOL cannot run here, empty when it can
  case $1 in
    python) "$python" -c 'import xlrd, openpyxl' 2>/dev/null || echo "no xlrd/openpyxl" ;;
    pandas) "$python" -c 'import pandas, xlrd, openpyxl' 2>/dev/null || echo "no pandas" ;;
    libreoffice) command -v soffice >/dev/null || echo "no soffice" ;;
    sheetjs)
      command -v node >/dev/null || { echo "no node"; return; }
      [ -f "$cache/node_modules/xlsx/package.json" ] || echo "no npm xlsx in $cache" ;;
  esac
}

order=(excel2xml)
for t in floor python pandas libreoffice sheetjs; do has "$tools" $t && order+=("$t"); done

# The command line of TOOL on INPUT, into the array `cmd`; outputs go to $out.
command_of() {
  local tool=$1 input=$2
  case $tool in
    excel2xml) cmd=("$excel2xml" -o "$out/excel2xml.xml" "$input") ;;
    floor) cmd=(sh -c 'cat "$1" >/dev/null && cp "$2" "$3"' sh "$input" "$out/excel2xml.result" "$out/floor.copy") ;;
    python) cmd=("$python" "$here/xml_peer.py" -o "$out/python.xml" "$input") ;;
    pandas) cmd=("$python" "$here/pandas_peer.py" "$input" "$out/pandas.csv") ;;
    libreoffice)
      cmd=(soffice --headless --norestore "-env:UserInstallation=file://$profile"
        --convert-to "csv:Text - txt - csv (StarCalc):44,34,76,1" --outdir "$out/lo" "$input") ;;
    sheetjs) cmd=(env "NODE_PATH=$cache/node_modules" node "$here/sheetjs_peer.js" "$input" "$out/sheetjs.csv") ;;
  esac
}

# Runs TOOL once on INPUT; prints "STATUS MILLISECONDS KILOBYTES". The time
# is the wall time of the whole process under timeout and /usr/bin/time
# (the floor shows what those two and a start of sh cost).
run_once() {
  local tool=$1 input=$2 rc=0 start end cmd
  local mem=$out/$tool.mem
  rm -f "$mem" "$out/$tool.xml" "$out/$tool.csv" "$out/floor.copy"
  rm -rf "$out/lo"
  command_of "$tool" "$input"
  start=$EPOCHREALTIME
  timeout -k 10 "$timeout_s" /usr/bin/time -f %M -o "$mem" "${cmd[@]}" \
    </dev/null >/dev/null 2>"$out/$tool.err" || rc=$?
  end=$EPOCHREALTIME
  local ms
  ms=$(((${end/[.,]/} - ${start/[.,]/}) / 1000))
  local kb
  kb=$(grep -E '^[0-9]+$' "$mem" 2>/dev/null | tail -1 || true)
  local status=ok
  if [ "$rc" -eq 124 ] || { [ "$rc" -eq 137 ] && [ "$ms" -ge $((timeout_s * 1000)) ]; }; then
    status=timeout
  elif [ "$rc" -gt 128 ]; then
    status="killed(signal $((rc - 128)))"
  elif [ "$tool" = excel2xml ] || [ "$tool" = python ]; then
    # 1: problems in the data, reported on standard error.
    if [ "$rc" -eq 1 ]; then status=report; elif [ "$rc" -ne 0 ]; then status="failed($rc)"; fi
  elif [ "$rc" -ne 0 ]; then
    status="failed($rc)"
  elif [ "$tool" = libreoffice ] && ! ls "$out/lo/"*.csv >/dev/null 2>&1; then
    status="failed(no csv)"
  fi
  echo "$status $ms ${kb:-0}"
}

# What excel2xml gave: the XML file, or its report (standard error) without
# the notices and hints it prints after it, which the peers do not make.
keep_reference() {
  if [ -f "$out/excel2xml.xml" ]; then
    cp "$out/excel2xml.xml" "$out/excel2xml.result"
  else
    grep -v '^提示：' "$out/excel2xml.err" >"$out/excel2xml.result" || true
  fi
}

# Whether the python peer's last run gave the same bytes as excel2xml.
peer_same() {
  local mine=$out/python.err
  [ -f "$out/python.xml" ] && mine=$out/python.xml
  if cmp -s "$mine" "$out/excel2xml.result"; then echo same; else echo differs; fi
}

# ---- the runs ----------------------------------------------------------

results=$workdir/results.tsv
: >"$results"
{
  echo "# machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(date -u '+%Y-%m-%d')"
  echo "# load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"
  echo "# excel2xml: $("$excel2xml" --version 2>/dev/null || echo '?')"
  echo "# python3 $("$python" -c 'import sys; print(sys.version.split()[0])'), xlrd $("$python" -c 'import xlrd; print(xlrd.__VERSION__)' 2>/dev/null || echo -), openpyxl $("$python" -c 'import openpyxl; print(openpyxl.__version__)' 2>/dev/null || echo -), pandas $("$python" -c 'import pandas; print(pandas.__version__)' 2>/dev/null || echo -)"
  echo "# $(soffice --version 2>/dev/null | head -1 || echo 'no LibreOffice'); node $(node --version 2>/dev/null || echo -), xlsx $(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$cache/node_modules/xlsx/package.json" 2>/dev/null | head -1)"
} >"$workdir/versions.txt"

if [ -z "$(missing_reason libreoffice)" ] && has "$tools" libreoffice; then
  # LibreOffice makes its profile on the first start: not part of any run.
  mkdir -p "$workdir/warm"
  printf 'a,b\n' >"$workdir/warm/warm.csv"
  lo_convert "xlsx:Calc MS Excel 2007 XML" "$workdir/warm" "$workdir/warm/warm.csv" || true
fi

for input in "${workloads[@]}"; do
  name=$(basename "$input")
  records=$(echo "$name" | sed 's/records_\([0-9]*\).*/\1/')
  n=$runs
  [ "$records" -gt 65535 ] && n=$million_runs
  cat "$input" >/dev/null  # into the page cache for everyone alike
  declare -A skip=()
  for t in "${order[@]}"; do
    reason=$(missing_reason "$t")
    if [ -n "$reason" ]; then
      printf '%s\t%s\t0\tmissing\t0\t0\t%s\n' "$name" "$t" "$reason" >>"$results"
      skip[$t]=1
    fi
  done
  for run in $(seq "$n"); do
    for t in "${order[@]}"; do
      [ -n "${skip[$t]:-}" ] && continue
      read -r status ms kb < <(run_once "$t" "$input")
      note=""
      [ "$t" = excel2xml ] && keep_reference
      [ "$t" = python ] && { [ "$status" = ok ] || [ "$status" = report ]; } && note=$(peer_same)
      printf '%s\t%s\t%d\t%s\t%s\t%s\t%s\n' "$name" "$t" "$run" "$status" "$ms" "$kb" "$note" >>"$results"
      echo "$name $t run $run: $status ${ms} ms ${kb} KB $note" >&2
      case $status in ok | report) ;; *) skip[$t]=1 ;; esac  # a failure or timeout once is enough
    done
  done
  unset skip
done

"$python" "$here/table.py" "$results" "$workdir/versions.txt" "$(IFS=,; echo "${order[*]}")"
