#!/usr/bin/env bash
# End-to-end demonstration of the unattended task runs, against the simulators:
#
#  1. installs what is missing and builds velmora-tw-import, velmora-tw-settings and
#     velmora-tw-task (in $BUILD_DIR, default ./build);
#  2. makes a throw-away CA and home folder (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME), starts the
#     payroll server, time clock service and SMTP simulators on loopback;
#  3. writes the operator's settings with velmora-tw-settings (payroll connection, the demo
#     company's time clock login, mail account), trusts the CA through the Certificate file of
#     the path redirection and points the time clock endpoints at the simulator through the
#     configuration file (VELMORA_CONFIG_FILE);
#  4. creates an import task and an export task for Harbor Foods Retail (client C200, company
#     HF01), plus an import task for Northwind Staffing that must fail (its open payroll has two
#     batches), and runs each in task mode;
#  5. shows exit codes, statuses, where the logs and archives are, what the payroll server
#     accepted and rejected, what TimeWorks received and the mails that were sent.
#
# Ends with 0 when the import and the export both succeed. KEEP_DEMO=1 keeps the throw-away
# folder. Every process the demo starts is stopped on exit.
set -euo pipefail
cd "$(dirname "$0")"
SOURCE_DIR=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}

./scripts/install-deps.sh

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" --target velmora-tw-import velmora-tw-settings velmora-tw-task
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
PROGRAM="$BUILD_DIR/velmora-tw-import"
SETTINGS="$BUILD_DIR/velmora-tw-settings"
TASKS="$BUILD_DIR/velmora-tw-task"

# ---- the throw-away area and its clean-up -----------------------------------------------
DEMO=$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo.XXXXXX")
SIM_PIDS=()
cleanup() {
    local pid
    for pid in "${SIM_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${SIM_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    if [ "${KEEP_DEMO:-0}" = "1" ]; then
        echo "Throw-away folder kept: $DEMO"
    else
        rm -rf "$DEMO"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$DEMO/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export VELMORA_CONFIG_FILE="$DEMO/velmora-tw-import.conf"
unset VELMORA_REDIRECTION_FILE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$DEMO/mail"

python3 sim/testca.py "$DEMO/ca"
CA="$DEMO/ca/ca.pem"

# start_sim NAME SCRIPT [ARGS...]: starts a simulator and sets NAME_PORT.
start_sim() {
    local name=$1 script=$2
    shift 2
    python3 "sim/$script" --cert "$DEMO/ca/server.pem" --key "$DEMO/ca/server.key" --port 0 \
        --ready-file "$DEMO/$name.port" "$@" >"$DEMO/$name.out" 2>&1 &
    SIM_PIDS+=("$!")
    local i
    for i in $(seq 1 100); do
        if [ -s "$DEMO/$name.port" ]; then
            printf -v "${name}_PORT" '%s' "$(cat "$DEMO/$name.port")"
            return 0
        fi
        sleep 0.1
    done
    echo "The $name simulator did not start:" >&2
    cat "$DEMO/$name.out" >&2
    exit 1
}
start_sim payroll payroll_server.py
start_sim timeclock timeclock_server.py
start_sim smtp smtp_server.py --mail-dir "$DEMO/mail" --user robot --password 'Mail-Secret-9'

# control SIM NAME [JSON]: a control call to an HTTPS simulator, its answer on stdout.
control() {
    local port_var="${1}_PORT"
    python3 - "https://127.0.0.1:${!port_var}/_control/$2" "$CA" "${3:-{\}}" <<'PY'
import ssl, sys, urllib.request
url, ca, body = sys.argv[1:4]
request = urllib.request.Request(url, data=body.encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
with urllib.request.urlopen(request, context=ssl.create_default_context(cafile=ca)) as answer:
    sys.stdout.write(answer.read().decode())
PY
}

# Harbor Foods' open batch covers the pay period of the punches the time clock holds.
control payroll data '{"key": "batches", "rows": [
  {"CL_NBR": 2, "PR_NBR": 2101, "PR_BATCH_NBR": 6001, "PERIOD_BEGIN_DATE": "2026-11-29",
   "PERIOD_END_DATE": "2026-12-12", "ChecksCount": 10, "EarningsCount": 0},
  {"CL_NBR": 1, "PR_NBR": 1101, "PR_BATCH_NBR": 5001, "PERIOD_BEGIN_DATE": "2026-12-01",
   "PERIOD_END_DATE": "2026-12-14", "ChecksCount": 12, "EarningsCount": 0},
  {"CL_NBR": 1, "PR_NBR": 1101, "PR_BATCH_NBR": 5002, "PERIOD_BEGIN_DATE": "2026-12-01",
   "PERIOD_END_DATE": "2026-12-14", "ChecksCount": 0, "EarningsCount": 0}]}' >/dev/null

# ---- where the program looks -------------------------------------------------------------
# The redirection file beside the built program names the Certificate file
# $XDG_CONFIG_HOME/velmora-tw-import/certificate.pem: the demo CA becomes trusted there.
mkdir -p "$XDG_CONFIG_HOME/velmora-tw-import"
cp "$CA" "$XDG_CONFIG_HOME/velmora-tw-import/certificate.pem"
cat >"$VELMORA_CONFIG_FILE" <<EOF
; The time clock services of the demo: the simulator.
TimeClockEmployeeServiceUrl=https://127.0.0.1:$timeclock_PORT/scci/xml/EmployeeWebServiceInterface.asmx
TimeClockEmployeeNamespace=https://secure.swipeclock.com/scci
TimeClockApi12Url=https://127.0.0.1:$timeclock_PORT/pg/api12.asmx
TimeClockApi12Namespace=http://www.swipeclock.com/pg/api12/
ArchivePassword=demo-archive-password
EOF

# ---- the operator's settings ---------------------------------------------------------------
"$SETTINGS" import <<EOF
[VelmoraConnection]
"APIServerAddress"="127.0.0.1"
"APIServerPort"=dword:$payroll_PORT
"Username"="operator"
"SavePassword"=dword:1

[PerClientSettings\\2\\PerCompanySettings\\21\\SwipeClockConnection]
"UserName"="harbor.api"
"Site"="HF01"
"SavePassword"=dword:1

[PerClientSettings\\1\\PerCompanySettings\\11\\SwipeClockConnection]
"UserName"="northwind.api"
"Site"="NW01"
"SavePassword"=dword:1

[SmtpConfig]
"Server"="127.0.0.1"
"Port"=dword:$smtp_PORT
"UserName"="robot"
"AddressFrom"="velmora-tasks@bureau.test"
"AddressTo"="payroll-team@bureau.test"
"Use"=dword:1
EOF
printf '%s' 'Payr0ll!' | "$SETTINGS" set-password 'VelmoraConnection'
printf '%s' 'Harbor-Secret-21' |
    "$SETTINGS" set-password 'PerClientSettings\2\PerCompanySettings\21\SwipeClockConnection'
printf '%s' 'Northwind-Secret-11' |
    "$SETTINGS" set-password 'PerClientSettings\1\PerCompanySettings\11\SwipeClockConnection'
printf '%s' 'Mail-Secret-9' | "$SETTINGS" set-password 'SmtpConfig'

# ---- the tasks -----------------------------------------------------------------------------
HARBOR=(--cl 2 --co 21 --client-code C200 --client-name "Harbor Foods"
        --company-code HF01 --company-name "Harbor Foods Retail")
NORTHWIND=(--cl 1 --co 11 --client-code C100 --client-name "Northwind Services"
           --company-code NW01 --company-name "Northwind Staffing")
IMPORT_TASK=$("$TASKS" new-import "${HARBOR[@]}")
EXPORT_TASK=$("$TASKS" new-export "${HARBOR[@]}")
FAILING_TASK=$("$TASKS" new-import "${NORTHWIND[@]}")
echo
echo "Tasks:"
"$TASKS" list | sed 's/^/  /'

run_task() {
    local code=0
    "$PROGRAM" "$1" >&2 || code=$?
    echo "$code"
}
echo
echo "Running the tasks in task mode..."
IMPORT_CODE=$(run_task "$IMPORT_TASK")
EXPORT_CODE=$(run_task "$EXPORT_TASK")
FAILING_CODE=$(run_task "$FAILING_TASK")

show_task() {
    echo
    echo "== $1: task $2, exit code $3 (expected $4)"
    "$TASKS" results "$2" | sed 's/^/  /'
}
show_task "Timeclock import, Harbor Foods Retail" "$IMPORT_TASK" "$IMPORT_CODE" 0
show_task "Employee export, Harbor Foods Retail" "$EXPORT_TASK" "$EXPORT_CODE" 0
show_task "Timeclock import, Northwind Staffing (two open batches)" "$FAILING_TASK" \
    "$FAILING_CODE" 2

echo
echo "== What the payroll server received"
control payroll imports >"$DEMO/imports.json"
python3 - "$DEMO/imports.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
imports = data["imports"] if isinstance(data, dict) else data
if not imports:
    print("  (no import)")
for number, item in enumerate(imports, 1):
    lines = len(item["lines"])
    rejected = item["rejected"]
    print("  import %d: company %s, payroll %s, batch %s: %d line(s), %d accepted, %d rejected"
          % (number, item["co"], item["pr"], item["batch"], lines, lines - rejected, rejected))
    for line in item["lines"]:
        print("    " + ",".join(str(v) for v in line[:12]) + ",...")
    log = str(item.get("log", "")).strip()
    if log:
        print("    server log:")
        for text in log.splitlines():
            print("      " + text)
PY

echo
echo "== What TimeWorks received"
control timeclock changes >"$DEMO/changes.json"
python3 - "$DEMO/changes.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
changes = data["changes"] if isinstance(data, dict) else data
if not changes:
    print("  (nothing: every record was up to date)")
for change in changes:
    params = change.get("params", {}) if isinstance(change, dict) else {}
    who = params.get("Identifier") or params.get("EmployeeCode") or params.get("employeeCode") or ""
    fields = params.get("Fields") or []
    names = [f.get("FieldName", "?") for f in fields if isinstance(f, dict)]
    added = " (added when missing)" if str(params.get("AddIfNotFound", "")).lower() == "true" else ""
    print("  %s %s%s: %s" % (change.get("operation", "?"), who, added, ", ".join(names)))
PY

echo
echo "== Mails received by the SMTP simulator"
shopt -s nullglob
mails=("$DEMO"/mail/msg-*.eml)
if [ ${#mails[@]} -eq 0 ]; then
    echo "  (none)"
fi
for mail in "${mails[@]}"; do
    to=$(grep -m1 '^X-Sim-Rcpt-To:' "$mail" | cut -d' ' -f2-)
    subject=$(grep -m1 '^Subject:' "$mail" | cut -d' ' -f2-)
    echo "  to $to: $subject"
done
echo "  (a successful run sends no mail; a run with warnings or errors does)"

echo
if [ "$IMPORT_CODE" = 0 ] && [ "$EXPORT_CODE" = 0 ] && [ "$FAILING_CODE" = 2 ]; then
    echo "Demo finished: the import and the export succeeded; the failing task failed as expected."
    exit 0
fi
echo "Demo FAILED: import $IMPORT_CODE, export $EXPORT_CODE, failing task $FAILING_CODE." >&2
exit 1
