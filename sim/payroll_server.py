#!/usr/bin/env python3
"""The payroll server simulator: the Velmora application interface, XML-RPC over HTTPS.

    python3 sim/payroll_server.py --cert C --key K [--port P] [--ready-file F]
                                  [--data sim/data/payroll_bureau.json]

DATA (one readable JSON file, default sim/data/payroll_bureau.json; re-read on reset):
    application_key    the 32-digit key every login must send first
    server_version     "VER" of the login answer
    session_seconds    idle lifetime of a session
    users              {user, password, domain}; the domain must match when the login sends one,
                       and a user with a domain may also log in without sending it
    clients            TMP_CL rows: CL_NBR, CUSTOM_CLIENT_NUMBER, NAME
    companies          TMP_CO rows: CL_NBR, CO_NBR, CUSTOM_COMPANY_NUMBER, NAME, DBDT_LEVEL
    payrolls           TMP_PR rows: CL_NBR, CO_NBR, PR_NBR, RUN_NUMBER, CHECK_DATE, PAYROLL_TYPE,
                       STATUS ("W" = open for changes; TCImport refuses other payrolls)
    batches            PR_BATCH rows: CL_NBR, PR_NBR, PR_BATCH_NBR, PERIOD_BEGIN_DATE,
                       PERIOD_END_DATE, ChecksCount, EarningsCount (a TCImport adds its accepted
                       lines to EarningsCount)
    dbdt               CUSTOM_DBDT rows (division/branch/department/team numbers, names, flags)
    ed_codes           CO_E_D_CODES rows: CL_NBR, CO_NBR, Custom_E_D_Code_Number, DESCRIPTION,
                       CODE_AND_DESCRIPTION, E_D_CODE_TYPE
    ed_rate_overrides  answer rows of the E/D rate override query of vel.legacy.openSQL, per CL_NBR
    employees          qEEExport rows (EE_NBR, CL_NBR, CO_NBR, CUSTOM_EMPLOYEE_NUMBER padded with
                       blanks for company NW01, names, SSN, hire/termination dates and code,
                       POSITION_STATUS, SALARY_AMOUNT, D/B/D/T numbers, TIME_CLOCK_NUMBER,
                       E_MAIL_ADDRESS); 30 employees, some terminated, some salaried
    additional_fields  qEEAdditionalFieldsExport rows: EE_NBR, NAME, INFO_STRING, INFO_VALUE,
                       INFO_AMOUNT, INFO_DATE (EE 7003 has two values set, EE 7005 a repeated
                       equal entry, EE 7008 two different entries of SC_SUPERVISOR)
    rates              qEERateExport rows: EE_NBR, Rate_Amount, Custom_Department_Number,
                       Effective_Date (EE 7001 has three rates)
    field_constants    V_FIELD_CONSTANTS rows: TABLE_NAME, FIELD_NAME, NAME, CODE
In JSON rows an empty string stands for a null integer, number or date; a null text is sent by
leaving the member out of the row.

METHODS (faults: 810 "Wrong session" for an unknown or expired session; 100 bad application
key; 101 bad user, password or domain; 404 unknown query or method; 500 other refusals):
    vel.sb.connect(key, "", user, password[, domain]) -> {"SESSION", "VER"}
    vel.disconnect(session) -> true
    vel.sb.openClient(session, CL_NBR) -> true; later per-client queries need it
    vel.runQBQuery(session, base64 query file, "", [params]) -> DATASET struct. The query is
        recognised by the name attribute of its <rwq> element (the files in data/queries):
        TMP_CL, TMP_CO, TMP_PR (as its query asks: payrolls not in status "P" or "C"),
        V_FIELD_CONSTANTS (bureau-wide); PR_BATCH, CUSTOM_DBDT,
        CO_E_D_CODES (param CL_NBR = the open client); qEEExport, qEEAdditionalFieldsExport,
        qEERateExport (param CO_NBR, a company of the open client)
    vel.legacy.openSQL(session, sql, text, CL_NBR) -> DATASET of Custom_E_D_Code_Number,
        Override_Rate, Override_Rate_Type for the E/D rate override query (recognised by
        "Override_Rate_Type"); other SQL answers fault 404
    vel.sb.TCImport(session, CO_NBR, PR_NBR, base64 file, options, PR_BATCH_NBR) ->
        {"RejectedRecords": int, "LogFile": base64 text}. The options struct must hold, in this
        order, LookupOption 1, DBDTOption 1, FourDigitYear false, FileFormat 1 (ints and
        booleans as typed), AutoImportJobCodes and UseEmployeePayRates (booleans). The file
        must be valid UTF-8 and every line must end with CR LF (no bare CR or LF anywhere);
        otherwise the whole call is refused (fault 500) and nothing is imported. Each line is
        then checked against the import file rules and rejected (counted in RejectedRecords,
        reason in the log) unless: it is well-formed CSV with exactly 30 values; value 1 is the
        trimmed custom number of one of the company's employees; value 6 is one character and
        values 6 and 7 joined are one of the company's E/D codes; value 8 is a number and
        values 9 and 15 are numbers or empty (numbers: optional "-", digits, optional "." and
        digits; no exponent, NaN or infinity); values 10-12 are all empty or two-digit
        year, month and day of a real date; values 27 and 28 are empty or "yyyymmddhhnnss" of
        a real time; values 13, 14, 16, 19-24 and 30 are empty. The payroll must belong to
        the company, be in status "W" and own the batch; the open client must own the company.
    Every method checks the number and XML-RPC types of its parameters (fault 500 naming the
    method).

CONTROLS (POST /_control/<name> with a JSON body; see sim/simbase.py for the generic ones:
fault kinds drop, delay, http500, big, badutf8, wrongtype, and reset/received):
    expire_sessions {}                          every open session expires now
    fail {"method": M, "code": C, "text": T, "count": N, "skip": S}
                                                the next N calls of M ("*" for any), after S
                                                that pass, answer the fault; default 810
                                                "Wrong session", N 1, S 0
    fault {"kind": "raw", "body": "..."}        the next answer is that text as text/xml
    lose {"method": M, "when": W, "how": H, "seconds": S, "count": N}
                                                the answer of the next N calls of M is lost:
                                                W "before" (the request is read, not acted on)
                                                or "after" (acted on, then the answer is lost);
                                                H "drop" (connection closed without an answer),
                                                "delay" (answer after S seconds) or "http500"
                                                (HTTP 500 with a plain text body)
    style {"fault_status": 500, "chunked": true} fault answers go out with that HTTP status;
                                                every XML-RPC answer in chunked encoding
    calls                                       the decoded calls so far: [{"method", "params"}]
                                                (base64 shown as text, dates as ISO text)
    imports                                     each TCImport: {"co", "pr", "batch", "options",
                                                "lines": [[30 values], ...], "rejected", "log"}
    sessions                                    {"logins", "logouts", "active", "peak"}: peak is
                                                the most sessions open at once (login to
                                                logout or expiry) since the last reset
    data {"key": K, "rows": [...]}              replaces one list of the data (until reset)
    reset                                       data re-read from the file; sessions, failures,
                                                calls and imports forgotten
"""
import base64
import copy
import csv
import datetime
import io
import json
import os
import re
import secrets
import threading
import time
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCDispatcher

import simbase

DEFAULT_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "payroll_bureau.json")

# Column lists of the queries: (name, type code, size, nullable). Type codes: 2 float,
# 4 integer, 12 string, 16 boolean, 91 date, 93 date-time, 2004 blob.
S, I, F, D = 12, 4, 2, 91
QUERIES = {
    "TMP_CL": ("clients", None, [("CL_NBR", I, 0, 0), ("CUSTOM_CLIENT_NUMBER", S, 20, 0), ("NAME", S, 40, 1),
                                 ("CUSTOM_CLIENT_NUMBER_AND_NAME", S, 63, 1)]),
    "TMP_CO": ("companies", None, [("CL_NBR", I, 0, 0), ("CO_NBR", I, 0, 0), ("CUSTOM_COMPANY_NUMBER", S, 20, 0),
                                   ("NAME", S, 40, 1), ("CUSTOM_COMPANY_NUMBER_AND_NAME", S, 63, 1),
                                   ("DBDT_LEVEL", S, 1, 1)]),
    "TMP_PR": ("payrolls", None, [("CL_NBR", I, 0, 0), ("CO_NBR", I, 0, 0), ("PR_NBR", I, 0, 0),
                                  ("RUN_NUMBER", I, 0, 1), ("CHECK_DATE", D, 0, 1), ("PAYROLL_TYPE", S, 1, 1),
                                  ("STATUS", S, 1, 1)]),
    "V_FIELD_CONSTANTS": ("field_constants", None, [("TABLE_NAME", S, 40, 0), ("FIELD_NAME", S, 40, 0),
                                                    ("NAME", S, 80, 1), ("CODE", S, 10, 1)]),
    "PR_BATCH": ("batches", "CL_NBR", [("CL_NBR", I, 0, 0), ("PR_NBR", I, 0, 0), ("PR_BATCH_NBR", I, 0, 0),
                                       ("PERIOD_BEGIN_DATE", D, 0, 1), ("PERIOD_END_DATE", D, 0, 1),
                                       ("ChecksCount", I, 0, 1), ("EarningsCount", I, 0, 1)]),
    "CUSTOM_DBDT": ("dbdt", "CL_NBR", [("CL_NBR", I, 0, 0), ("CO_NBR", I, 0, 0), ("DBDT_LEVEL", S, 1, 1)] + [
        col for level in ("DIVISION", "BRANCH", "DEPARTMENT", "TEAM") for col in (
            ("CO_%s_NBR" % level, I, 0, 1), ("CUSTOM_%s_NUMBER" % level, S, 20, 1), ("%s_NAME" % level, S, 40, 1),
            ("PRINT_%s" % level, S, 1, 1))]),
    "CO_E_D_CODES": ("ed_codes", "CL_NBR", [("CL_NBR", I, 0, 0), ("CO_NBR", I, 0, 0),
                                            ("Custom_E_D_Code_Number", S, 20, 0), ("DESCRIPTION", S, 40, 1),
                                            ("CODE_AND_DESCRIPTION", S, 63, 1), ("E_D_CODE_TYPE", S, 2, 1)]),
    "qEEExport": ("employees", "CO_NBR", [
        ("EE_NBR", I, 0, 0), ("CL_NBR", I, 0, 0), ("CO_NBR", I, 0, 0), ("CUSTOM_EMPLOYEE_NUMBER", S, 9, 0),
        ("FIRST_NAME", S, 20, 1), ("MIDDLE_INITIAL", S, 1, 1), ("LAST_NAME", S, 30, 1),
        ("SOCIAL_SECURITY_NUMBER", S, 11, 1), ("CURRENT_HIRE_DATE", D, 0, 1), ("CURRENT_TERMINATION_DATE", D, 0, 1),
        ("CURRENT_TERMINATION_CODE", S, 1, 1), ("POSITION_STATUS", S, 1, 1), ("SALARY_AMOUNT", F, 0, 1),
        ("CUSTOM_DIVISION_NUMBER", S, 20, 1), ("CUSTOM_BRANCH_NUMBER", S, 20, 1),
        ("CUSTOM_DEPARTMENT_NUMBER", S, 20, 1), ("CUSTOM_TEAM_NUMBER", S, 20, 1), ("TIME_CLOCK_NUMBER", S, 20, 1),
        ("E_MAIL_ADDRESS", S, 80, 1)]),
    "qEEAdditionalFieldsExport": ("additional_fields", "CO_NBR", [
        ("EE_NBR", I, 0, 0), ("NAME", S, 40, 1), ("INFO_STRING", S, 40, 1), ("INFO_VALUE", S, 40, 1),
        ("INFO_AMOUNT", F, 0, 1), ("INFO_DATE", D, 0, 1)]),
    "qEERateExport": ("rates", "CO_NBR", [("EE_NBR", I, 0, 0), ("Rate_Amount", F, 0, 1),
                                          ("Custom_Department_Number", S, 20, 1), ("Effective_Date", D, 0, 1)]),
}
OVERRIDE_COLUMNS = [("Custom_E_D_Code_Number", S, 20, 0), ("Override_Rate", F, 0, 1),
                    ("Override_Rate_Type", S, 1, 1)]


def load_data(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    for row in data.get("clients", []):
        row.setdefault("CUSTOM_CLIENT_NUMBER_AND_NAME", row["CUSTOM_CLIENT_NUMBER"] + " " + row["NAME"])
    for row in data.get("companies", []):
        row.setdefault("CUSTOM_COMPANY_NUMBER_AND_NAME", row["CUSTOM_COMPANY_NUMBER"] + " " + row["NAME"])
    return data


def to_date(text):
    if "T" in text:
        return xmlrpc.client.DateTime(datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S"))
    return xmlrpc.client.DateTime(datetime.datetime.strptime(text, "%Y-%m-%d"))


def dataset(columns, rows):
    """The DATASET struct: meta members f0..fn, rows r0..rn keyed by the same member names."""
    meta = {}
    for i, (name, tp, size, nullable) in enumerate(columns):
        meta["f%d" % i] = {"tb": "T", "nm": name, "tp": tp, "sz": size, "nl": nullable}
    val = {}
    for r, row in enumerate(rows):
        out = {}
        for i, (name, tp, size, nullable) in enumerate(columns):
            value = row.get(name)
            if value is None:
                continue  # a missing member is a null field
            if tp == D and value != "":
                value = to_date(value)
            elif tp == F and value != "":
                value = float(value)
            out["f%d" % i] = value
        val["r%d" % r] = out
    return {"DATASET": {"meta": meta, "val": val}}


def plain(value):
    """A decoded XML-RPC value as JSON."""
    if isinstance(value, xmlrpc.client.Binary):
        return value.data.decode("utf-8", "replace")
    if isinstance(value, xmlrpc.client.DateTime):
        return value.value
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


class PayrollState:
    def __init__(self, path):
        self.path = path
        self.lock = threading.RLock()
        self.restore()

    def restore(self):
        with self.lock:
            self.data = load_data(self.path)
            self.sessions = {}
            self.failures = []
            self.losses = []
            self.style = {}
            self.calls = []
            self.imports = []
            self.logins = 0
            self.logouts = 0
            self.peak = 0


class PayrollHandler(simbase.SimHandler):
    payroll = None  # PayrollState, set in main

    # ---- plumbing ----

    def handle_post(self, path, body, fault):
        if fault and fault.get("kind") == "raw":
            return 200, "text/xml", fault.get("body", "").encode("utf-8")
        try:
            params, method = xmlrpc.client.loads(body)
        except Exception:  # not an XML-RPC call at all
            return 400, "text/plain", b"Bad request: not an XML-RPC call"
        with self.payroll.lock:
            self.payroll.calls.append({"method": method, "params": plain(params)})
            loss = self.take_loss(method)
            style = dict(self.payroll.style)
        if loss and loss.get("when", "after") == "before" and self.lose(loss):
            return None
        dispatcher = SimpleXMLRPCDispatcher(allow_none=False, encoding="utf-8")
        dispatcher.register_function(lambda *p: self.call(method, p), method)
        answer = dispatcher._marshaled_dispatch(body)
        if loss and loss.get("when", "after") == "after" and self.lose(loss):
            return None
        status = style.get("fault_status", 200) if b"<fault>" in answer else 200
        self.chunked = bool(style.get("chunked"))
        return status, "text/xml", answer

    def take_loss(self, method):
        for loss in self.payroll.losses:
            if loss.get("method", "*") in ("*", method) and loss.get("count", 1) > 0:
                loss["count"] = loss.get("count", 1) - 1
                return dict(loss)
        return None

    def lose(self, loss):
        """Loses the answer; True when nothing more may be sent."""
        how = loss.get("how", "drop")
        if how == "delay":
            time.sleep(float(loss.get("seconds", 5)))
            return False
        if how == "http500":
            self.send_answer(500, "text/plain", b"Internal Server Error")
            return True
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(2)
        except OSError:
            pass
        return True

    def send_answer(self, status, content_type, body):
        if not getattr(self, "chunked", False):
            return super().send_answer(status, content_type, body)
        self.chunked = False
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for at in range(0, len(body), 700):  # several chunks, so framing shows if misread
                part = body[at:at + 700]
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def call(self, method, params):
        with self.payroll.lock:
            for failure in self.payroll.failures:
                if failure.get("method", "*") in ("*", method) and failure.get("count", 1) > 0:
                    if failure.get("skip", 0) > 0:  # let this many calls of the method pass
                        failure["skip"] -= 1
                        continue
                    failure["count"] = failure.get("count", 1) - 1
                    raise xmlrpc.client.Fault(failure.get("code", 810), failure.get("text", "Wrong session"))
            entry = METHODS.get(method)
            if entry is None:
                raise xmlrpc.client.Fault(404, "Unknown method " + method)
            handler, signature = entry
            check_params(method, params, signature)
            return handler(self, *params)

    def control(self, name, payload):
        state = self.payroll
        with state.lock:
            if name == "expire_sessions":
                for session in state.sessions.values():
                    session["expires"] = 0
                return {"ok": True}
            if name == "fail":
                state.failures.append(dict(payload))
                return {"ok": True}
            if name == "lose":
                state.losses.append(dict(payload))
                return {"ok": True}
            if name == "style":
                state.style = dict(payload)
                return {"ok": True}
            if name == "calls":
                return state.calls
            if name == "imports":
                return state.imports
            if name == "sessions":
                now = time.time()
                return {"logins": state.logins, "logouts": state.logouts,
                        "active": sum(1 for s in state.sessions.values() if s["expires"] > now),
                        "peak": state.peak}
            if name == "data":
                state.data[payload["key"]] = payload["rows"]
                return {"ok": True}
        return None

    def reset(self):
        self.payroll.restore()

    # ---- helpers ----

    def session(self, token):
        state = self.payroll
        entry = state.sessions.get(token) if isinstance(token, str) else None
        if entry is None or entry["expires"] <= time.time():
            state.sessions.pop(token, None) if isinstance(token, str) else None
            raise xmlrpc.client.Fault(810, "Wrong session")
        entry["expires"] = time.time() + state.data.get("session_seconds", 3600)
        return entry

    def company(self, co_nbr):
        for row in self.payroll.data["companies"]:
            if row["CO_NBR"] == co_nbr:
                return row
        raise xmlrpc.client.Fault(500, "Company %s not found" % co_nbr)

    def require_client_of(self, entry, cl_nbr):
        if entry.get("client") is None:
            raise xmlrpc.client.Fault(500, "No client database is open")
        if entry["client"] != cl_nbr:
            raise xmlrpc.client.Fault(500, "Client database %s is open, not %s" % (entry["client"], cl_nbr))

    # ---- methods ----

    def connect(self, key, empty, user, password, domain=None):
        data = self.payroll.data
        if key != data["application_key"]:
            raise xmlrpc.client.Fault(100, "Invalid application key")
        for known in data["users"]:
            if known["user"] == user and known["password"] == password and \
                    (domain is None or known.get("domain", "") == domain):
                token = secrets.token_hex(16)
                self.payroll.sessions[token] = {"user": user, "client": None,
                                                "expires": time.time() + data.get("session_seconds", 3600)}
                self.payroll.logins += 1
                now = time.time()
                open_now = sum(1 for s in self.payroll.sessions.values() if s["expires"] > now)
                self.payroll.peak = max(self.payroll.peak, open_now)
                return {"SESSION": token, "VER": data.get("server_version", "18.04.2.1")}
        raise xmlrpc.client.Fault(101, "Invalid user name or password")

    def disconnect(self, token):
        self.session(token)
        self.payroll.sessions.pop(token, None)
        self.payroll.logouts += 1
        return True

    def open_client(self, token, cl_nbr):
        entry = self.session(token)
        if not any(row["CL_NBR"] == cl_nbr for row in self.payroll.data["clients"]):
            raise xmlrpc.client.Fault(500, "Client %s not found" % cl_nbr)
        entry["client"] = cl_nbr
        return True

    def run_query(self, token, query_file, empty, params=None):
        entry = self.session(token)
        if empty != "":
            raise xmlrpc.client.Fault(500, "vel.runQBQuery: parameter 3 must be empty")
        for name, value in (params or {}).items():
            if name not in ("CL_NBR", "CO_NBR") or type(value) is not int:
                raise xmlrpc.client.Fault(500, "vel.runQBQuery: bad query parameter %s" % name)
        text = query_file.data.decode("utf-8", "replace")
        match = re.search(r'<rwq\s+name="([A-Za-z0-9_]+)"', text)
        if not match or match.group(1) not in QUERIES:
            raise xmlrpc.client.Fault(404, "Unknown query")
        key, param, columns = QUERIES[match.group(1)]
        rows = self.payroll.data.get(key, [])
        if key == "payrolls":
            rows = [r for r in rows if r.get("STATUS") not in ("P", "C")]
        params = params or {}
        if param == "CL_NBR":
            cl_nbr = params.get("CL_NBR")
            if not isinstance(cl_nbr, int):
                raise xmlrpc.client.Fault(500, "Parameter CL_NBR is required")
            self.require_client_of(entry, cl_nbr)
            rows = [r for r in rows if r["CL_NBR"] == cl_nbr]
        elif param == "CO_NBR":
            co_nbr = params.get("CO_NBR")
            if not isinstance(co_nbr, int):
                raise xmlrpc.client.Fault(500, "Parameter CO_NBR is required")
            company = self.company(co_nbr)
            self.require_client_of(entry, company["CL_NBR"])
            if key == "employees":
                rows = [r for r in rows if r["CO_NBR"] == co_nbr]
            else:
                ees = {r["EE_NBR"] for r in self.payroll.data["employees"] if r["CO_NBR"] == co_nbr}
                rows = [r for r in rows if r["EE_NBR"] in ees]
        return dataset(columns, rows)

    def open_sql(self, token, sql, text, cl_nbr):
        self.session(token)
        if "Override_Rate_Type" not in sql:
            raise xmlrpc.client.Fault(404, "Unsupported SQL")
        rows = [r for r in self.payroll.data.get("ed_rate_overrides", []) if r["CL_NBR"] == cl_nbr]
        rows.sort(key=lambda r: r["Custom_E_D_Code_Number"])
        return dataset(OVERRIDE_COLUMNS, rows)

    def tc_import(self, token, co_nbr, pr_nbr, file_data, options, batch_nbr):
        entry = self.session(token)
        data = self.payroll.data
        check_import_options(options)
        try:
            text = file_data.data.decode("utf-8")
        except UnicodeDecodeError as e:
            raise xmlrpc.client.Fault(500, "The import file is not valid UTF-8 (byte %d)" % e.start)
        if text and not text.endswith("\r\n"):
            raise xmlrpc.client.Fault(500, "The import file must end its last line with CR LF")
        if re.search("\r(?!\n)|(?<!\r)\n", text):
            raise xmlrpc.client.Fault(500, "The import file has a line end other than CR LF")
        company = self.company(co_nbr)
        self.require_client_of(entry, company["CL_NBR"])
        payroll = next((p for p in data["payrolls"] if p["PR_NBR"] == pr_nbr and p["CO_NBR"] == co_nbr), None)
        if payroll is None:
            raise xmlrpc.client.Fault(500, "Payroll %s not found for company %s" % (pr_nbr, co_nbr))
        if payroll["STATUS"] != "W":
            raise xmlrpc.client.Fault(500, "Payroll %s is not open for changes" % pr_nbr)
        batch = next((b for b in data["batches"] if b["PR_BATCH_NBR"] == batch_nbr and b["PR_NBR"] == pr_nbr and
                      b["CL_NBR"] == company["CL_NBR"]), None)
        if batch is None:
            raise xmlrpc.client.Fault(500, "Batch %s not found in payroll %s" % (batch_nbr, pr_nbr))
        employees = [e for e in data["employees"] if e["CO_NBR"] == co_nbr]
        codes = {c["Custom_E_D_Code_Number"] for c in data["ed_codes"] if c["CO_NBR"] == co_nbr}
        lookup = options.get("LookupOption", 1)
        lines, log, rejected = [], [], 0
        raw_lines = text.split("\r\n")
        if raw_lines and raw_lines[-1] == "":
            raw_lines.pop()
        for number, raw in enumerate(raw_lines, 1):
            try:
                values = next(csv.reader(io.StringIO(raw), strict=True), [])
            except csv.Error as e:
                values = [raw]
                lines.append(values)
                rejected += 1
                log.append("Line %d rejected: bad quoting (%s)" % (number, e))
                continue
            lines.append(values)
            problem = self.check_line(values, employees, codes, lookup)
            if problem:
                rejected += 1
                log.append("Line %d rejected: %s" % (number, problem))
        accepted = len(raw_lines) - rejected
        batch["EarningsCount"] = batch.get("EarningsCount", 0) + accepted
        log.append("%d line(s) imported into batch %d, %d rejected." % (accepted, batch_nbr, rejected))
        log_text = "\r\n".join(log) + "\r\n"
        self.payroll.imports.append({"co": co_nbr, "pr": pr_nbr, "batch": batch_nbr, "options": plain(options),
                                     "lines": lines, "rejected": rejected, "log": log_text})
        return {"RejectedRecords": rejected, "LogFile": xmlrpc.client.Binary(log_text.encode("utf-8"))}

    @staticmethod
    def check_line(values, employees, codes, lookup):
        if len(values) != 30:
            return "30 values expected, %d found" % len(values)
        for index in EMPTY_COLUMNS:
            if values[index] != "":
                return "value %d must be empty, found %r" % (index + 1, values[index])
        code = values[0].strip()
        if not any(e["CUSTOM_EMPLOYEE_NUMBER"].strip() == code for e in employees):
            return "employee %s not found" % code
        if len(values[5]) != 1:
            return "value 6 must be one character, found %r" % values[5]
        ed = values[5] + values[6]
        if ed not in codes:
            return "E/D code %s not found" % ed
        for index, name, required in ((7, "rate", True), (8, "hours", False), (14, "amount", False)):
            if (values[index] != "" or required) and not NUMBER.fullmatch(values[index]):
                return "invalid %s %r" % (name, values[index])
        date = values[9:12]
        if any(date):
            if not all(re.fullmatch(r"\d\d", part) for part in date):
                return "invalid date %s/%s/%s" % tuple(date)
            try:
                datetime.date(2000 + int(date[0]), int(date[1]), int(date[2]))
            except ValueError:
                return "invalid date %s/%s/%s" % tuple(date)
        for index, name in ((26, "time in"), (27, "time out")):
            if values[index] == "":
                continue
            try:
                if not re.fullmatch(r"\d{14}", values[index]):
                    raise ValueError
                datetime.datetime.strptime(values[index], "%Y%m%d%H%M%S")
            except ValueError:
                return "invalid %s %r" % (name, values[index])
        return None


# Values 13, 14, 16, 19-24 and 30 of an import line (0-based here).
EMPTY_COLUMNS = (12, 13, 15, 18, 19, 20, 21, 22, 23, 29)
NUMBER = re.compile(r"-?\d+(\.\d+)?")
IMPORT_OPTIONS = [("LookupOption", int, 1), ("DBDTOption", int, 1), ("FourDigitYear", bool, False),
                  ("FileFormat", int, 1), ("AutoImportJobCodes", bool, None),
                  ("UseEmployeePayRates", bool, None)]


def check_import_options(options):
    names = [name for name, _, _ in IMPORT_OPTIONS]
    if list(options) != names:
        raise xmlrpc.client.Fault(500, "vel.sb.TCImport: options must be %s in this order, got %s" %
                                  (", ".join(names), ", ".join(options)))
    for name, kind, fixed in IMPORT_OPTIONS:
        value = options[name]
        if type(value) is not kind:
            raise xmlrpc.client.Fault(500, "vel.sb.TCImport: option %s must be %s" % (name, kind.__name__))
        if fixed is not None and value != fixed:
            raise xmlrpc.client.Fault(500, "vel.sb.TCImport: option %s=%r is not supported" % (name, value))


def check_params(method, params, signature):
    """signature: XML-RPC types of the parameters; a trailing list holds optional ones."""
    required = [t for t in signature if not isinstance(t, list)]
    optional = signature[-1] if signature and isinstance(signature[-1], list) else []
    if not len(required) <= len(params) <= len(required) + len(optional):
        raise xmlrpc.client.Fault(500, "%s: %d parameters expected, %d given" % (method, len(required), len(params)))
    for number, (value, kind) in enumerate(zip(params, required + optional), 1):
        if type(value) is not kind:
            raise xmlrpc.client.Fault(500, "%s: parameter %d must be %s, got %s" %
                                      (method, number, TYPE_NAMES[kind], TYPE_NAMES.get(type(value), "?")))


TYPE_NAMES = {str: "string", int: "int", bool: "boolean", float: "double", dict: "struct", list: "array",
              xmlrpc.client.Binary: "base64", xmlrpc.client.DateTime: "dateTime.iso8601"}


B64 = xmlrpc.client.Binary
METHODS = {
    "vel.sb.connect": (PayrollHandler.connect, [str, str, str, str, [str]]),
    "vel.disconnect": (PayrollHandler.disconnect, [str]),
    "vel.sb.openClient": (PayrollHandler.open_client, [str, int]),
    "vel.runQBQuery": (PayrollHandler.run_query, [str, B64, str, [dict]]),
    "vel.legacy.openSQL": (PayrollHandler.open_sql, [str, str, str, int]),
    "vel.sb.TCImport": (PayrollHandler.tc_import, [str, int, int, B64, dict, int]),
}


if __name__ == "__main__":
    args = simbase.parse_args(__doc__)
    PayrollHandler.payroll = PayrollState(args.data or DEFAULT_DATA)
    simbase.serve(args, PayrollHandler)
