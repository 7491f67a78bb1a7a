#!/usr/bin/env python3
"""Time clock service simulator: the TimeWorks employee web service and the API12 service, both
SOAP 1.1 document/literal over HTTPS, on one port.

Paths
    POST /scci/xml/EmployeeWebServiceInterface.asmx   employee web service
         operations GetEmployees, GetSiteCards, AddEmployee, UpdateEmployee, RemoveEmployee;
         SOAPAction "<employee namespace>/<operation>"; an AuthHeader (userName, password,
         site, in that order) in the SOAP header of every call
    POST /pg/api12.asmx                                API12
         operations CreateSessionSelectClient, GetSiteRuleSet, GetUnfinalizedPayroll,
         UpdateEmployeeFields; SOAPAction "<api12 namespace><operation>"; a session made by
         CreateSessionSelectClient (login, password, secondFactor, matchfield "MC2ID", clientID)

Every request is checked: Content-Type text/xml, SOAPAction, the header line
"X-Associated-Partner: Velmora", the envelope and its namespace, the operation element and its
namespace, the parameters (names, order, types: integers, floats, decimals, "yyyy/mm/dd" dates,
xsd:dateTime, booleans, enumerations), authentication and sessions. As the service stores
them, dates before 1753 and rates of 10^15 or more are refused; a text holding a character XML
1.0 does not allow (a control character, even as a reference) fails the request's parse. A request that is off gets
a SOAP fault (HTTP 500) whose faultstring says what was wrong.

Data (--data, default sim/data/timeclock_sites.json): namespaces, and a list of sites. A site
has "site" (the client id / AuthHeader site), "login", "password", "kind" ("classic" or
"plus"), "glue_status", "site_number", "site_name", "employees" (the employees list records,
element names as the service writes them; an absent element is left out of the document),
for classic sites "site_info" (prompt definitions, pay codes...) and "cards" (per employee code
a list of punches), for Plus sites "rules" (rule definitions) and "time_cards" (employee,
dated states with variables, lines). See the data file for every field.
Sites of the default data: 1001 (classic; active, ended, blocked, code-less and duplicated
employees; Times/Hours/Pay punches with overtime and prompts), 2002 (Plus, GlueStatus " native ",
the three rules, dated states, deleted and non-Normal lines), NW01 (classic) and HF01 (Plus)
whose employee codes match the payroll simulator's companies NW01 and HF01 (pay period
2026-11-30 to 2026-12-13), 3003 ("Migrating") and 4004 (an unknown GlueStatus).

Controls (POST /_control/<name>, JSON), besides those of simbase:
    fault {"kind": "error_document", "number": "12", "description": "..."}
        the next employee web service call returns an "error" document as its result
    fault {"kind": "empty_result"}         the next GetEmployees/GetSiteCards result is empty
    fault {"kind": "soap_fault", "text": "..."}   the next call gets a SOAP fault
    fault {"kind": "api12_failure", "operation": "GetSiteRuleSet" (optional: any),
           "failure_reason": "...", "comments": "...",
           "validation": [{"identifier": "1001", "fields": [["Field", "Message"], ...]}]}
        the next API12 call of that operation answers Success false with those texts
    fault {"kind": "chunked_fault", "text": "...", "chunk": 7}   the next call gets a SOAP fault
           with HTTP 500 in chunked transfer encoding, in chunks of that many bytes
    fault {"kind": "redirect", "status": 302, "location": "https://..."}   the next call is
           answered with that redirect
    fault {"kind": "delay", "seconds": S}  (simbase) answer late: a timeout for the client
    changes {}     the recorded Add/Update/Remove/UpdateEmployeeFields calls, parsed
    refused {}     why each refused request was refused (empty: every request was accepted)
    sessions {}    the sessions made so far and the operations each served
    generate {"site": "2002", "employees": N, "lines": M}  replace a site's cards / time cards
        with N employees of M punches or lines each (for benchmarks)
    cards {"site": "HF01", "cards": [...], "time_cards": [...], "employees": [...]}  replace
        what is given of a site's data, in the data file's form (until reset). A card may leave
        employee elements out ("employee_omit": ["HomeLocation"]) and a Plus line may be served
        whatever its date ("outside_period": true), as faulty answers do
    reset          (simbase) also reloads the data file

Large documents without a server: timeclock_server.py --emit plus|classic --employees N
--lines M [--out FILE] writes an unfinalized payroll document (plus) or a site cards document
(classic) and exits.
"""
import datetime
import json
import os
import re
import sys
import threading
import uuid
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

import simbase

SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
EMPLOYEE_PATH = "/scci/xml/EmployeeWebServiceInterface.asmx"
API12_PATH = "/pg/api12.asmx"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.join(HERE, "data", "timeclock_sites.json")

# Parameters of each operation, in order, with their types.
EMPLOYEE_FIELDS = [
    ("lastName", "s"), ("firstName", "s"), ("middleName", "s"), ("designation", "s"),
    ("title", "s"), ("ssn", "s"), ("dept", "s"), ("location", "s"), ("supervisor", "s"),
    ("startDate", "date_or_empty"), ("lunch", "int"), ("lunchHours", "float"),
    ("payRate0", "decimal"), ("payRate1", "decimal"), ("payRate2", "decimal"),
    ("payRate3", "decimal"), ("cardnum1", "s"), ("cardNum2", "s"), ("cardNum3", "s"),
    ("password", "s"), ("options", "s"), ("home1", "s"), ("home2", "s"), ("home3", "s"),
    ("schedule", "s"), ("exportBlock", "int"),
]
EMPLOYEE_OPS = {
    "GetEmployees": [],
    "GetSiteCards": [("startDate", "date"), ("endDate", "date")],
    "RemoveEmployee": [("employeeCode", "s"), ("delDate", "date")],
    "AddEmployee": [("employeeCode", "s")] + EMPLOYEE_FIELDS,
    "UpdateEmployee": [("employeeCode", "s"), ("employee", "int")] + EMPLOYEE_FIELDS,
}
API12_OPS = {
    "CreateSessionSelectClient": [("login", "s"), ("password", "s"), ("secondFactor", "s"),
                                  ("matchfield", "s"), ("clientID", "s")],
    "GetSiteRuleSet": [("sessionid", "s")],
    "GetUnfinalizedPayroll": [("sessionID", "s"), ("BeginDate", "datetime"),
                              ("EndDate", "datetime")],
    "UpdateEmployeeFields": [("sessionID", "s"), ("ApplicationID", "s"), ("AddIfNotFound", "bool"),
                             ("IdentityField", "enum:EMPLOYEECODE,UNIQUEID"),
                             ("Employees", "employees"),
                             ("OptionalSecondaryIdentityField",
                              "enum:NOTUSED,DEPARTMENT,LOCATION,SUPERVISOR")],
}
# Employees list elements in the order the service writes them.
EMPLOYEE_ELEMENTS = [
    "Employee", "EmployeeCode", "FirstName", "LastName", "MiddleName", "Designation", "Title",
    "SSN", "Department", "Location", "Supervisor", "StartDate", "EndDate", "LunchMinutes",
    "AutoLunchHours", "PayRate0", "AlternatePayRates", "PayRate1", "PayRate2", "PayRate3",
    "CardNumber1", "CardNumber2", "CardNumber3", "Password", "Home1", "Home2", "Home3",
    "Schedule", "ExportBlock", "Options",
]
# Field names UpdateEmployeeFields accepts (compared without regard to case).
API12_FIELDS = (["EmployeeCode", "FirstName", "LastName", "MiddleName", "SSN", "Location",
                 "StartDate", "EndDate", "Supervisor", "PAYRATE0", "Department",
                 "ClockNumberReplace", "GEODATAENABLED", "WEBCLOCKENABLED", "MOBILEPUNCHENABLED",
                 "MOBILEENABLED", "LOGINS", "ACCRUALFACTOR", "PASSWORD", "PHONE", "EMAIL"]
                + ["PayRate%d" % i for i in range(1, 10)]
                + ["DEPARTMENT%d" % i for i in range(1, 10)]
                + ["HOME%d" % i for i in range(1, 10)]
                + ["LOCATION%d" % i for i in range(1, 10)])
API12_FIELDS_UPPER = {f.upper() for f in API12_FIELDS}
PUNCH_DEFAULTS = {
    "id": 0, "PunchDate": "", "Type": "Times", "InDT": "", "InUnrounded": "", "OutDT": "",
    "OutUnrounded": "", "LunchMinutes": 0, "Hours": 0, "NonOTHours": 0, "OT1Hours": 0,
    "OT1Category": "OT1", "OT1PayRate": 0, "OT2Hours": 0, "OT2Category": "OT2", "OT2PayRate": 0,
    "PayRate": 0, "ApplicablePayRate": 0, "Category": "REG", "I": 0, "J": 0, "K": 0, "X": "",
    "Y": "", "Z": "", "Pay": 0,
}
CARD_EMPLOYEE_ELEMENTS = [
    "FullName", "FirstName", "LastName", "SSN", "EmployeeCode", "HomeDepartment", "HomeLocation",
    "HomeSupervisor", "CardNumber1", "CardNumber2", "CardNumber3", "Home1", "Home2", "Home3",
    "PayRate0", "PayRate1", "PayRate2", "PayRate3",
]
SITE_ELEMENTS = [
    ("SiteNumber", None), ("ClientTag", "client_tag"), ("SiteName", None),
    ("UseMinuteRounding", "use_minute_rounding"), ("Idefinition", "I"), ("Jdefinition", "J"),
    ("Kdefinition", "K"), ("Xdefinition", "X"), ("Ydefinition", "Y"), ("Zdefinition", "Z"),
    ("PayCodes", "pay_codes"), ("PayCodeCategories", "pay_code_categories"),
    ("DateTimeUTC", "date_time_utc"), ("DateTimeSiteLocal", "date_time_site_local"),
]


class RequestError(Exception):
    """A request the service would refuse: answered with a SOAP fault."""


class SimulatedFault(RequestError):
    """A fault a test asked for: answered the same way, not counted as a refused request."""


def text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def element(name, value):
    return "<%s>%s</%s>" % (name, escape(text(value)), name)


def soap_envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="%s" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>%s</soap:Body>'
            '</soap:Envelope>' % (SOAP_NS, inner)).encode("utf-8")


def soap_fault(message, code="soap:Client"):
    return soap_envelope("<soap:Fault><faultcode>%s</faultcode><faultstring>%s</faultstring>"
                         "</soap:Fault>" % (code, escape(message)))


# The service keeps dates as SQL datetime values and rates as money: what lies outside is
# refused, not stored.
FIRST_YEAR = 1753
RATE_LIMIT = 10 ** 15


def parse_date(value, name):
    if not re.fullmatch(r"\d{4}/\d{2}/\d{2}", value):
        raise RequestError("Parameter %s: '%s' is not a yyyy/mm/dd date" % (name, value))
    try:
        date = datetime.date(int(value[:4]), int(value[5:7]), int(value[8:10]))
    except ValueError:
        raise RequestError("Parameter %s: '%s' is not a valid date" % (name, value))
    if date.year < FIRST_YEAR:
        raise RequestError("Parameter %s: '%s' is before %d" % (name, value, FIRST_YEAR))
    return date


def valid_date(value):
    try:
        parse_date(value, "")
        return True
    except RequestError:
        return False


def check_rate(name, value):
    """A decimal the service stores: plain digits, no exponent, below 10^15."""
    if not re.fullmatch(r"-?(\d+\.?\d*|\.\d+)", value):
        raise RequestError("Parameter %s: '%s' is not a decimal" % (name, value))
    if abs(float(value)) >= RATE_LIMIT:
        raise RequestError("Parameter %s: '%s' is out of the range of a rate" % (name, value))
    return float(value)


def iso_date(value):
    return datetime.date.fromisoformat(value[:10])


def check_type(name, kind, node):
    value = node.text or ""
    if kind == "s":
        return value
    if kind == "int":
        if not re.fullmatch(r"-?\d+", value):
            raise RequestError("Parameter %s: '%s' is not an integer" % (name, value))
        return int(value)
    if kind == "decimal":
        return check_rate(name, value)
    if kind == "float":
        if not re.fullmatch(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?", value) or (
                kind == "decimal" and "e" in value.lower()):
            raise RequestError("Parameter %s: '%s' is not a %s" % (name, value, kind))
        return float(value)
    if kind == "date":
        return parse_date(value, name)
    if kind == "date_or_empty":
        return parse_date(value, name) if value else None
    if kind == "datetime":
        if not re.fullmatch(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})?",
                            value):
            raise RequestError("Parameter %s: '%s' is not an xsd:dateTime" % (name, value))
        return datetime.date.fromisoformat(value[:10])
    if kind == "bool":
        if value not in ("true", "false", "1", "0"):
            raise RequestError("Parameter %s: '%s' is not a boolean" % (name, value))
        return value in ("true", "1")
    if kind.startswith("enum:"):
        allowed = kind[5:].split(",")
        if value not in allowed:
            raise RequestError("Parameter %s: '%s' is not one of %s" % (name, value, allowed))
        return value
    raise AssertionError(kind)


def local(tag):
    return tag.split("}", 1)[1] if tag.startswith("{") else tag


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def read_employees_param(node, ns):
    """Employees of UpdateEmployeeFields: a sequence of EmployeeFieldsToUpdate."""
    result = []
    for emp in node:
        if emp.tag != "{%s}EmployeeFieldsToUpdate" % ns:
            raise RequestError("Employees: unexpected element %s" % local(emp.tag))
        names = [local(c.tag) for c in emp]
        if names != ["FieldsToUpdate", "Identifier", "OptionalSecondaryIdentifier"]:
            raise RequestError("EmployeeFieldsToUpdate: elements %s out of order or missing"
                               % names)
        fields = []
        for f in emp[0]:
            if f.tag != "{%s}FieldToUpdate" % ns:
                raise RequestError("FieldsToUpdate: unexpected element %s" % local(f.tag))
            fnames = [local(c.tag) for c in f]
            if fnames != ["EffectiveDate", "FieldName", "Value"]:
                raise RequestError("FieldToUpdate: elements %s out of order or missing" % fnames)
            fields.append({"EffectiveDate": f[0].text or "", "FieldName": f[1].text or "",
                           "Value": f[2].text or ""})
        identifier = emp[1].text or ""
        if not identifier.strip():
            raise RequestError("EmployeeFieldsToUpdate: Identifier is empty")
        seen = set()
        for field in fields:
            upper = field["FieldName"].upper()
            if upper in seen:
                raise RequestError("FieldsToUpdate: field %s is given twice" % field["FieldName"])
            seen.add(upper)
            check_field_value(field["FieldName"], field["Value"])
        result.append({"Identifier": identifier,
                       "OptionalSecondaryIdentifier": emp[2].text or "", "Fields": fields})
    return result


FLAG_FIELDS = {"GEODATAENABLED", "WEBCLOCKENABLED", "MOBILEPUNCHENABLED", "MOBILEENABLED"}


def check_field_value(name, value):
    """The values UpdateEmployeeFields would not store: malformed dates, rates and flags."""
    upper = name.upper()
    if upper in ("STARTDATE", "ENDDATE"):
        if value:
            parse_date(value, name)
    elif upper.startswith("PAYRATE"):
        check_rate("Field " + name, value)
    elif upper in FLAG_FIELDS:
        if value not in ("True", "False"):
            raise RequestError("Field %s: '%s' is not True or False" % (name, value))
    elif upper == "EMPLOYEECODE" and not value.strip():
        raise RequestError("Field EmployeeCode is empty")


def load_data(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


# ------------------------------------------------------------------------------------------
# Documents


def employees_document(site):
    parts = ['<NewDataSet><xs:schema id="NewDataSet" xmlns="" '
             'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
             'xmlns:msdata="urn:schemas-microsoft-com:xml-msdata"><xs:element name="NewDataSet" '
             'msdata:IsDataSet="true"/></xs:schema>']
    for emp in site.get("employees", []):
        parts.append("<Employees>")
        for name in EMPLOYEE_ELEMENTS:
            if name in emp:
                parts.append(element(name, emp[name]))
        parts.append("</Employees>")
    parts.append("</NewDataSet>")
    return "".join(parts)


def employee_by_code(site, code):
    """The record a change addressed by code reaches: the active one when the code also has
    ended records, as the service keeps one current record per code."""
    found = [e for e in site.get("employees", []) if e.get("EmployeeCode") == code]
    active = [e for e in found if not e.get("EndDate")]
    return (active or found or [None])[0]


def card_employee_xml(site, code, omit=()):
    emp = employee_by_code(site, code) or {"EmployeeCode": code}
    values = {
        "FullName": ("%s %s" % (emp.get("FirstName", ""), emp.get("LastName", ""))).strip(),
        "FirstName": emp.get("FirstName", ""), "LastName": emp.get("LastName", ""),
        "SSN": emp.get("SSN", ""), "EmployeeCode": emp.get("EmployeeCode", ""),
        "HomeDepartment": emp.get("Department", ""), "HomeLocation": emp.get("Location", ""),
        "HomeSupervisor": emp.get("Supervisor", ""), "CardNumber1": emp.get("CardNumber1", ""),
        "CardNumber2": emp.get("CardNumber2", ""), "CardNumber3": emp.get("CardNumber3", ""),
        "Home1": emp.get("Home1", ""), "Home2": emp.get("Home2", ""),
        "Home3": emp.get("Home3", ""), "PayRate0": emp.get("PayRate0", "0"),
        "PayRate1": emp.get("PayRate1", "0"), "PayRate2": emp.get("PayRate2", "0"),
        "PayRate3": emp.get("PayRate3", "0"),
    }
    return "<Employee>%s</Employee>" % "".join(element(n, values[n])
                                               for n in CARD_EMPLOYEE_ELEMENTS if n not in omit)


def punch_xml(punch):
    values = dict(PUNCH_DEFAULTS)
    values.update(punch)
    omit = set(punch.get("_omit", []))
    return "<Punch>%s</Punch>" % "".join(element(n, values[n]) for n in PUNCH_DEFAULTS
                                         if n not in omit)


def site_cards_document(site, begin, end):
    info = site.get("site_info", {})
    parts = ["<response><CardReport>", element("BeginDate", begin.isoformat()),
             element("EndDate", end.isoformat()), "<Site>"]
    for name, key in SITE_ELEMENTS:
        if name == "SiteNumber":
            value = site.get("site_number", 0)
        elif name == "SiteName":
            value = site.get("site_name", "")
        else:
            value = info.get(key, 0 if name == "UseMinuteRounding" else "")
        parts.append(element(name, value))
    parts.append("</Site><Cards>")
    for card in site.get("cards", []):
        punches = [p for p in card.get("punches", [])
                   if begin <= iso_date(p["PunchDate"]) <= end]
        if not punches:
            continue
        parts.append("<Card>")
        # "employee_omit": card employee elements left out, as a faulty card may lack them
        parts.append(card_employee_xml(site, card["employee"], card.get("employee_omit", ())))
        parts.append("<Punches>")
        parts.extend(punch_xml(p) for p in punches)
        parts.append("</Punches></Card>")
    parts.append("</Cards></CardReport></response>")
    return "".join(parts)


def variables_xml(variables):
    return "<Variables>%s</Variables>" % "".join(
        "<Variable name=%s>%s</Variable>" % (quoteattr(k), escape(text(v)))
        for k, v in variables.items())


def time_card_xml(site, card, begin, end):
    emp = employee_by_code(site, card["employee"]) or {}
    attrs = {"EmployeeCode": card["employee"], "FirstName": emp.get("FirstName", ""),
             "LastName": emp.get("LastName", ""),
             "ExportBlock": "true" if card.get("export_block") else "false"}
    if "web_clock_enabled" in card:
        attrs["WebClockEnabled"] = text(card["web_clock_enabled"])
    parts = ["<TimeCard><Employee %s>" % " ".join("%s=%s" % (k, quoteattr(v))
                                                  for k, v in attrs.items())]
    for key, name in (("begin_date", "BeginDate"), ("end_date", "EndDate")):
        if key in card:
            parts.append(element(name, card[key]))
    for name, value in card.get("extra", {}).items():
        parts.append(element(name, value))
    if "clock_numbers" in card:
        parts.append("<ClockNumbers>%s</ClockNumbers>" % "".join(
            element("ClockNumber", c) for c in card["clock_numbers"]))
    parts.append("<States>")
    for state in card.get("states", []):
        parts.append("<State>")
        if "effective_date" in state:
            parts.append(element("EffectiveDate", state["effective_date"]))
        parts.append(variables_xml(state.get("variables", {})))
        parts.append("</State>")
    parts.append("</States></Employee><Lines>")
    for line in card.get("lines", []):
        date = line.get("reporting_date") or line.get("post_date")
        # "outside_period": served whatever its date, as a faulty answer may hold such a line
        if date and not line.get("outside_period") and not (begin <= iso_date(date) <= end):
            continue
        parts.append(line_xml(line))
    parts.append("</Lines></TimeCard>")
    return "".join(parts)


def line_xml(line):
    attrs = [("IsDeleted", text(line.get("deleted", False))),
             ("TimeCardLineKind", line.get("kind", "Normal")),
             ("BaseCategory", line.get("base_category", ""))]
    for key, name in (("non_ot_seconds", "NonOTSeconds"), ("ot1_seconds", "OT1Seconds"),
                      ("ot2_seconds", "OT2Seconds")):
        if line.get(key) is not None:
            attrs.append((name, text(line[key])))
    attrs.append(("InIsMissing", text(line.get("in_missing", False))))
    attrs.append(("OutIsMissing", text(line.get("out_missing", False))))
    parts = ["<Line %s>" % " ".join("%s=%s" % (k, quoteattr(v)) for k, v in attrs)]
    if "reporting_date" in line:
        parts.append(element("ReportingDate", line["reporting_date"]))
    if "post_date" in line:
        parts.append(element("PostDate", line["post_date"]))
    if "in" in line:
        parts.append(element("InDT", line["in"]))
    if "out" in line:
        parts.append(element("OutDT", line["out"]))
    parts.append(variables_xml(line.get("variables", {})))
    parts.append("</Line>")
    return "".join(parts)


def unfinalized_document(site, begin, end):
    parts = ["<UnfinalizedPayroll><TimeCards>"]
    parts.extend(time_card_xml(site, card, begin, end) for card in site.get("time_cards", []))
    parts.append("</TimeCards></UnfinalizedPayroll>")
    return "".join(parts)


def rule_set_xml(site):
    parts = ["<ActiveRuleSet><RuleDefinitions>"]
    for rule in site.get("rules", []):
        parts.append('<RuleDefinition ClassName=%s ClassRevision="%d">'
                     % (quoteattr(rule["class_name"]), rule.get("revision", 1)))
        parts.append(element("Configuration", rule.get("configuration", "")))
        # "selector": {"selection": text, "employees": [texts]} as the service may write them
        # (a selection or employee number the client does not know included).
        selector = rule.get("selector", {})
        parts.append('<EmpSelectorConfiguration ExcludeActiveEmployees="false" '
                     'ExcludeInactiveEmployees="false"><CustomCriteria/>')
        parts.append("<Employees>%s</Employees>" % "".join(
            element("long", str(e)) for e in selector.get("employees", [])))
        parts.append("<FilterScript/><GroupName/>")
        parts.append(element("Selection", selector.get("selection", "AllEmployees")))
        parts.append("</EmpSelectorConfiguration>")
        parts.append("<EnableOnOrAfterDate/>")
        parts.append(element("XmlConfiguration", rule.get("xml_configuration", "")))
        parts.append(element("Description", rule.get("description", "")))
        parts.append("</RuleDefinition>")
    parts.append("</RuleDefinitions></ActiveRuleSet>")
    return "".join(parts)


def generate(site, employees, lines, start=datetime.date(2026, 11, 2)):
    """Fills a site with many employees and punches (classic) or lines (Plus)."""
    site["employees"] = [{"Employee": 100000 + i, "EmployeeCode": "G%06d" % i,
                          "FirstName": "First%d" % i, "LastName": "Last%d" % i,
                          "Department": "D%d" % (i % 7), "Location": "L%d" % (i % 3),
                          "ExportBlock": False} for i in range(employees)]
    if site.get("kind") == "plus":
        site["time_cards"] = []
        for i in range(employees):
            card_lines = []
            for j in range(lines):
                day = (start + datetime.timedelta(days=j % 14)).isoformat()
                card_lines.append({"post_date": day, "base_category": "" if j % 5 else "Vacation",
                                   "non_ot_seconds": 28800, "ot1_seconds": 3600 if j % 4 == 0 else 0,
                                   "ot2_seconds": 0, "in": day + "T08:00:00",
                                   "out": day + "T17:00:00",
                                   "variables": {"PAYRATE": "15.25", "Job": "J%d" % (j % 9)}})
            site["time_cards"].append({
                "employee": "G%06d" % i,
                "states": [{"effective_date": "2020-01-01",
                            "variables": {"Department": "D%d" % (i % 7),
                                          "Location": "L%d" % (i % 3)}}],
                "lines": card_lines})
    else:
        site["cards"] = []
        for i in range(employees):
            punches = []
            for j in range(lines):
                day = (start + datetime.timedelta(days=j % 14)).isoformat()
                punches.append({"id": j + 1, "PunchDate": day, "Type": "Times",
                                "InDT": day + "T08:00:00", "OutDT": day + "T17:00:00",
                                "NonOTHours": 8, "OT1Hours": 1 if j % 4 == 0 else 0,
                                "Hours": 9 if j % 4 == 0 else 8, "ApplicablePayRate": 15.25,
                                "PayRate": 15.25, "Category": "REG", "X": "J%d" % (j % 9)})
            site["cards"].append({"employee": "G%06d" % i, "punches": punches})


# ------------------------------------------------------------------------------------------
# The service


class TimeClockState:
    def __init__(self, path):
        self.path = path
        self.lock = threading.RLock()
        self.reload()

    def reload(self):
        with self.lock:
            self.data = load_data(self.path)
            self.changes = []
            self.sessions = {}
            self.refused = []

    def site_by_auth(self, user, password, site_id):
        for site in self.data["sites"]:
            if site["site"] == site_id and site["login"] == user and site["password"] == password:
                return site
        return None


class TimeClockHandler(simbase.SimHandler):
    state = None  # TimeClockState, set in main()

    def apply_fault(self, fault):
        """Transport faults of this service besides simbase's: a SOAP fault sent with HTTP 500
        in chunked transfer encoding (chunks of "chunk" bytes, default 7), and a redirect
        ("status" 301/302/307, "location")."""
        kind = fault.get("kind")
        if kind == "chunked_fault":
            body = soap_fault(fault.get("text", "Simulated fault"))
            size = max(1, int(fault.get("chunk", 7)))
            self.send_response(500)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for start in range(0, len(body), size):
                    part = body[start:start + size]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            return True
        if kind == "redirect":
            body = b"<html><body>Moved</body></html>"
            self.send_response(int(fault.get("status", 302)))
            self.send_header("Location", fault.get("location", "https://elsewhere.invalid/"))
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True
        return super().apply_fault(fault)

    # --- request checks shared by both services ---

    def parse_call(self, body, ns, operations, soap_action):
        content_type = self.headers.get("Content-Type", "")
        if not content_type.lower().startswith("text/xml"):
            raise RequestError("Content-Type must be text/xml, got '%s'" % content_type)
        if self.headers.get("X-Associated-Partner") != "Velmora":
            raise RequestError("Missing header line X-Associated-Partner: Velmora")
        try:
            root = ET.fromstring(body)
        except ET.ParseError as e:
            raise RequestError("Malformed request: %s" % e)
        if root.tag != "{%s}Envelope" % SOAP_NS:
            raise RequestError("Not a SOAP 1.1 envelope: %s" % root.tag)
        header = root.find("{%s}Header" % SOAP_NS)
        soap_body = root.find("{%s}Body" % SOAP_NS)
        if soap_body is None or len(soap_body) != 1:
            raise RequestError("The SOAP body must hold exactly one operation element")
        op = soap_body[0]
        if namespace(op.tag) != ns:
            raise RequestError("Operation namespace '%s' is not '%s'" % (namespace(op.tag), ns))
        name = local(op.tag)
        if name not in operations:
            raise RequestError("Unknown operation %s" % name)
        expected_action = soap_action(name)
        action = (self.headers.get("SOAPAction") or "").strip('"')
        if action != expected_action:
            raise RequestError("SOAPAction '%s' does not match '%s'" % (action, expected_action))
        params = {}
        children = list(op)
        names = [local(c.tag) for c in children]
        expected = [p for p, _ in operations[name]]
        if names != expected:
            raise RequestError("%s: parameters %s, expected %s" % (name, names, expected))
        for child, (pname, kind) in zip(children, operations[name]):
            if namespace(child.tag) != ns:
                raise RequestError("Parameter %s is not in the namespace %s" % (pname, ns))
            if kind == "employees":
                params[pname] = read_employees_param(child, ns)
            else:
                params[pname] = check_type(pname, kind, child)
        return name, header, params

    def handle_post(self, path, body, fault):
        try:
            if path == EMPLOYEE_PATH:
                answer = self.employee_service(body, fault)
            elif path == API12_PATH:
                answer = self.api12_service(body, fault)
            else:
                return 404, "text/plain", b"no such service"
        except SimulatedFault as e:
            return 500, "text/xml; charset=utf-8", soap_fault(str(e))
        except RequestError as e:
            with self.state.lock:
                self.state.refused.append(str(e))
            return 500, "text/xml; charset=utf-8", soap_fault(str(e))
        return 200, "text/xml; charset=utf-8", answer

    # --- employee web service ---

    def employee_service(self, body, fault):
        data = self.state.data
        ns = data["employee_namespace"]
        name, header, params = self.parse_call(body, ns, EMPLOYEE_OPS,
                                               lambda op: ns + "/" + op)
        auth = header.find("{%s}AuthHeader" % ns) if header is not None else None
        if auth is None:
            raise RequestError("Missing AuthHeader")
        if [local(c.tag) for c in auth] != ["userName", "password", "site"] or any(
                namespace(c.tag) != ns for c in auth):
            raise RequestError("AuthHeader must hold userName, password and site, in order")
        with self.state.lock:
            site = self.state.site_by_auth(auth[0].text or "", auth[1].text or "",
                                           auth[2].text or "")
            if site is None:
                raise RequestError("Authentication failed")
            kind = fault.get("kind") if fault else None
            if kind == "soap_fault":
                raise SimulatedFault(fault.get("text", "Simulated fault"))
            result = None
            if kind == "error_document":
                result = "<error><number>%s</number><description>%s</description></error>" % (
                    escape(text(fault.get("number", "1"))),
                    escape(fault.get("description", "Simulated error")))
            elif kind == "empty_result":
                result = ""
            if name == "GetEmployees":
                if result is None:
                    result = employees_document(site)
            elif name == "GetSiteCards":
                if result is None:
                    result = site_cards_document(site, params["startDate"], params["endDate"])
            elif result is not None:
                pass  # an error document instead of applying the change
            else:
                self.apply_employee_change(site, name, params)
        if name in ("GetEmployees", "GetSiteCards"):
            inner = "<%sResponse xmlns=\"%s\"><%sResult>%s</%sResult></%sResponse>" % (
                name, ns, name, escape(result), name, name)
        elif result is not None:
            # Change operations return nothing; an error document still reads as a fault.
            raise SimulatedFault("TimeWorks error: %s" % result)
        else:
            inner = "<%sResponse xmlns=\"%s\"/>" % (name, ns)
        return soap_envelope(inner)

    def apply_employee_change(self, site, name, params):
        record = {"operation": name, "site": site["site"],
                  "params": {k: (v.isoformat() if isinstance(v, datetime.date) else v)
                             for k, v in params.items()}}
        employees = site.setdefault("employees", [])
        if name == "RemoveEmployee":
            emp = employee_by_code(site, params["employeeCode"])
            if emp is None:
                raise RequestError("Employee %s not found" % params["employeeCode"])
            emp["EndDate"] = params["delDate"].isoformat()
        elif name == "AddEmployee":
            code = params["employeeCode"]
            if not code.strip():
                raise RequestError("Employee code is required")
            if employee_by_code(site, code) is not None:
                raise RequestError("Employee code %s already exists" % code)
            number = max([e.get("Employee", 0) for e in employees] + [0]) + 1
            emp = {"Employee": number, "EmployeeCode": code}
            self.copy_fields(emp, params)
            employees.append(emp)
            record["employee"] = number
        else:  # UpdateEmployee
            if not params["employeeCode"].strip():
                raise RequestError("Employee code is required")
            emp = next((e for e in employees if e.get("Employee") == params["employee"]), None)
            if emp is None:
                raise RequestError("Employee %d not found" % params["employee"])
            emp["EmployeeCode"] = params["employeeCode"]
            self.copy_fields(emp, params)
        self.state.changes.append(record)

    @staticmethod
    def copy_fields(emp, params):
        mapping = [("lastName", "LastName"), ("firstName", "FirstName"),
                   ("middleName", "MiddleName"), ("designation", "Designation"),
                   ("title", "Title"), ("ssn", "SSN"), ("dept", "Department"),
                   ("location", "Location"), ("supervisor", "Supervisor"),
                   ("lunch", "LunchMinutes"), ("lunchHours", "AutoLunchHours"),
                   ("payRate0", "PayRate0"), ("payRate1", "PayRate1"), ("payRate2", "PayRate2"),
                   ("payRate3", "PayRate3"), ("cardnum1", "CardNumber1"),
                   ("cardNum2", "CardNumber2"), ("cardNum3", "CardNumber3"),
                   ("password", "Password"), ("home1", "Home1"), ("home2", "Home2"),
                   ("home3", "Home3"), ("schedule", "Schedule"), ("options", "Options")]
        for param, field in mapping:
            emp[field] = params[param]
        emp["StartDate"] = params["startDate"].isoformat() if params["startDate"] else ""
        emp["ExportBlock"] = params["exportBlock"] != 0

    # --- API12 ---

    def api12_service(self, body, fault):
        data = self.state.data
        ns = data["api12_namespace"]
        name, _, params = self.parse_call(body, ns, API12_OPS, lambda op: ns + op)
        if fault and fault.get("kind") == "api12_failure" and fault.get("operation", name) != name:
            # Meant for a later call (the session comes first): keep it queued.
            with self.sim_state.lock:
                self.sim_state.faults.insert(0, dict(fault, count=1))
            fault = None
        kind = fault.get("kind") if fault else None
        if kind == "soap_fault":
            raise SimulatedFault(fault.get("text", "Simulated fault"))
        with self.state.lock:
            if name == "CreateSessionSelectClient":
                if params["matchfield"] != "MC2ID":
                    raise RequestError("matchfield must be MC2ID")
                site = self.state.site_by_auth(params["login"], params["password"],
                                               params["clientID"])
                extra = ""
                if site is None:
                    ok, reason, comments = False, "Invalid login or client", ""
                else:
                    ok, reason, comments = True, "", ""
                    session = uuid.uuid4().hex
                    self.state.sessions[session] = {"site": site["site"], "operations": []}
                    extra = element("SessionID", session)
                return self.api12_answer(name, ok, reason, comments, extra, fault)
            session_id = params.get("sessionid", params.get("sessionID"))
            session = self.state.sessions.get(session_id)
            if session is None:
                return self.api12_answer(name, False, "Invalid session", "", "", None)
            session["operations"].append(name)
            site = next(s for s in data["sites"] if s["site"] == session["site"])
            if name == "GetSiteRuleSet":
                extra = (rule_set_xml(site)
                         + element("ActiveRuleSetLastModifiedUTC", "2026-10-01T12:30:00")
                         + element("ActiveRuleSetRevisionNumber", site.get("revision", 7))
                         + element("GlueStatus", site.get("glue_status", "Not"))
                         + element("SiteName", site.get("site_name", ""))
                         + element("SiteNumber", site.get("site_number", 0)))
                return self.api12_answer(name, True, "", site.get("rule_comments", ""), extra,
                                         fault)
            if name == "GetUnfinalizedPayroll":
                if params["BeginDate"] > params["EndDate"]:
                    return self.api12_answer(name, False, "BeginDate is after EndDate", "", "",
                                             fault)
                document = ("" if kind == "empty_result" else
                            unfinalized_document(site, params["BeginDate"], params["EndDate"]))
                return self.api12_answer(name, True, "", "",
                                         element("UnfinalizedPayrollDocument", document), fault)
            # UpdateEmployeeFields
            if params["ApplicationID"] != "VelTimeWorks":
                raise RequestError("Unknown ApplicationID %s" % params["ApplicationID"])
            failures = []
            if not self.is_api12_failure(name, fault):
                failures = self.apply_field_updates(site, params)
            if failures:
                extra = "<ValidationFailuresList>%s</ValidationFailuresList>" % "".join(failures)
                return self.api12_answer(name, False, "Validation failed", "", extra, None)
            return self.api12_answer(name, True, "", "", "<ValidationFailuresList/>", fault)

    @staticmethod
    def is_api12_failure(name, fault):
        return bool(fault and fault.get("kind") == "api12_failure"
                    and fault.get("operation", name) == name)

    def api12_answer(self, name, ok, reason, comments, extra, fault):
        if self.is_api12_failure(name, fault):
            ok = False
            reason = fault.get("failure_reason", "")
            comments = fault.get("comments", "")
            if name == "UpdateEmployeeFields":
                extra = "<ValidationFailuresList>%s</ValidationFailuresList>" % "".join(
                    failure_xml(v["identifier"], v.get("fields", []))
                    for v in fault.get("validation", []))
            elif name != "CreateSessionSelectClient":
                extra = ""
        ns = self.state.data["api12_namespace"]
        inner = ("<%sResponse xmlns=\"%s\"><%sResult>%s%s%s%s</%sResult></%sResponse>" % (
            name, ns, name, element("Comments", comments), element("FailureReason", reason),
            element("Success", ok), extra, name, name))
        return soap_envelope(inner)

    def apply_field_updates(self, site, params):
        failures = []
        for emp_update in params["Employees"]:
            code = emp_update["Identifier"]
            bad = []
            for field in emp_update["Fields"]:
                if field["FieldName"].upper() not in API12_FIELDS_UPPER:
                    bad.append((field["FieldName"], "Unknown field"))
                elif not valid_date(field["EffectiveDate"]):
                    bad.append((field["FieldName"], "EffectiveDate must be yyyy/mm/dd"))
            emp = employee_by_code(site, code)
            if emp is None and not params["AddIfNotFound"]:
                bad.append(("EmployeeCode", "Employee not found"))
            if bad:
                failures.append(failure_xml(code, bad))
                continue
            if emp is None:
                number = max([e.get("Employee", 0) for e in site.setdefault("employees", [])]
                             + [0]) + 1
                emp = {"Employee": number, "EmployeeCode": code}
                site["employees"].append(emp)
            self.apply_fields(site, emp, emp_update["Fields"])
            self.state.changes.append({"operation": "UpdateEmployeeFields", "site": site["site"],
                                       "params": {"AddIfNotFound": params["AddIfNotFound"],
                                                  "Identifier": code,
                                                  "Fields": emp_update["Fields"]}})
        return failures

    @staticmethod
    def apply_fields(site, emp, fields):
        direct = {"EMPLOYEECODE": "EmployeeCode", "FIRSTNAME": "FirstName",
                  "LASTNAME": "LastName", "MIDDLENAME": "MiddleName", "SSN": "SSN",
                  "LOCATION": "Location", "SUPERVISOR": "Supervisor", "DEPARTMENT": "Department",
                  "PAYRATE0": "PayRate0", "PAYRATE1": "PayRate1", "PAYRATE2": "PayRate2",
                  "PAYRATE3": "PayRate3", "PASSWORD": "Password", "HOME1": "Home1",
                  "HOME2": "Home2", "HOME3": "Home3"}
        card = next((c for c in site.setdefault("time_cards", [])
                     if c["employee"] == emp["EmployeeCode"]), None)
        if card is None:
            card = {"employee": emp["EmployeeCode"], "states": [], "lines": []}
            site["time_cards"].append(card)
        state_vars = {}
        for field in fields:
            upper = field["FieldName"].upper()
            value = field["Value"]
            if upper in ("STARTDATE", "ENDDATE"):
                emp["StartDate" if upper == "STARTDATE" else "EndDate"] = (
                    value.replace("/", "-") if value else "")
            elif upper in direct:
                emp[direct[upper]] = value
            if upper == "CLOCKNUMBERREPLACE":
                card["clock_numbers"] = [c.strip('"') for c in value.split(",") if c]
            elif upper in ("EMAIL", "PHONE", "MOBILEENABLED", "MOBILEPUNCHENABLED",
                           "GEODATAENABLED"):
                names = {"EMAIL": "Email", "PHONE": "Phone", "MOBILEENABLED": "MobileEnabled",
                         "MOBILEPUNCHENABLED": "MobilePunchEnabled",
                         "GEODATAENABLED": "GeoDataEnabled"}
                card.setdefault("extra", {})[names[upper]] = value
            elif upper == "WEBCLOCKENABLED":
                card["web_clock_enabled"] = value
            elif upper.startswith(("HOME", "DEPARTMENT", "LOCATION", "PAYRATE")):
                state_vars[field["FieldName"].capitalize() if upper != "PAYRATE0"
                           else "PayRate0"] = value
        if state_vars:
            card["states"].append({"effective_date": datetime.date.today().isoformat(),
                                   "variables": state_vars})

    # --- controls ---

    def control(self, name, payload):
        with self.state.lock:
            if name == "changes":
                return {"changes": self.state.changes}
            if name == "sessions":
                return {"sessions": self.state.sessions}
            if name == "refused":
                return {"refused": self.state.refused}
            if name == "generate":
                site = next(s for s in self.state.data["sites"]
                            if s["site"] == payload["site"])
                generate(site, int(payload.get("employees", 100)),
                         int(payload.get("lines", 10)))
                return {"ok": True}
            if name == "cards":
                site = next(s for s in self.state.data["sites"]
                            if s["site"] == payload["site"])
                for key in ("cards", "time_cards", "employees"):
                    if key in payload:
                        site[key] = payload[key]
                return {"ok": True}
        return None

    def reset(self):
        self.state.reload()


def failure_xml(identifier, fields):
    return ("<EmployeeUpdateFailures><FieldValidationFailures>%s</FieldValidationFailures>%s"
            "</EmployeeUpdateFailures>" % (
                "".join("<ValidationFailure>%s%s</ValidationFailure>" % (
                    element("field", f), element("message", m)) for f, m in fields),
                element("Identifier", identifier)))


def emit(argv):
    import argparse
    parser = argparse.ArgumentParser(description="write a large time clock document")
    parser.add_argument("--emit", choices=["plus", "classic"], required=True)
    parser.add_argument("--employees", type=int, default=1000)
    parser.add_argument("--lines", type=int, default=100)
    parser.add_argument("--out")
    args = parser.parse_args(argv)
    site = {"site": "X", "kind": args.emit, "site_number": 1, "site_name": "Generated",
            "site_info": {"pay_codes": "E01|E02|E03", "pay_code_categories": "REG|OT1|OT2"}}
    generate(site, args.employees, args.lines)
    begin, end = datetime.date(2026, 11, 2), datetime.date(2026, 11, 15)
    doc = (unfinalized_document(site, begin, end) if args.emit == "plus"
           else site_cards_document(site, begin, end))
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(doc)
    else:
        sys.stdout.write(doc)


def main():
    if "--emit" in sys.argv:
        emit(sys.argv[1:])
        return
    args = simbase.parse_args(__doc__)
    TimeClockHandler.state = TimeClockState(args.data or DEFAULT_DATA)
    simbase.serve(args, TimeClockHandler)


if __name__ == "__main__":
    main()
