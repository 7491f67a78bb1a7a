#!/usr/bin/env python3
"""Writes the inputs of the employee export benchmark for one company of N employees:

    qEEExport.xml, qEEAdditionalFieldsExport.xml, qEERateExport.xml
        the payroll server's XML-RPC answers (DATASET structs, as the payroll simulator sends)
    employees.xml   the time clock employees list (GetEmployees result)
    timecards.xml   the TimeWorks Plus unfinalized payroll document (custom fields)

    make_export_bench_data.py --employees N --out DIR [--day yyyy-mm-dd]

The site mirrors the company with a realistic mix: about 5% of the payroll employees are new
(created), 10% have a changed field (updated), 3% are terminated in payroll while still active
in TimeWorks (marked as terminated), 3% left long ago (inactive on both sides), and the site
also holds 5% employees the company no longer has and a few duplicate codes.
"""
import argparse
import datetime
import os
import random
import sys
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "sim"))
import payroll_server  # noqa: E402
import timeclock_server  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--employees", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--day", default=datetime.date.today().isoformat())
    args = parser.parse_args()
    rng = random.Random(20261110)
    n = args.employees

    employees, additional, rates = [], [], []
    site_employees, cards = [], []
    for i in range(n):
        ee_nbr = 100000 + i
        code = "E%06d" % i
        branch = "B%d" % (i % 9 + 1)
        dept = "D%02d" % (i % 40)
        hired = datetime.date(2010, 1, 1) + datetime.timedelta(days=i % 4000)
        roll = rng.random()
        terminated = roll < 0.06  # half of them still active in TimeWorks
        row = {"CL_NBR": 1, "CO_NBR": 11, "EE_NBR": ee_nbr, "CUSTOM_EMPLOYEE_NUMBER": code,
               "FIRST_NAME": "First%d" % i, "MIDDLE_INITIAL": "M", "LAST_NAME": "Last%d" % i,
               "SOCIAL_SECURITY_NUMBER": "%03d-%02d-%04d" % (i % 900, i % 90, i % 9000),
               "CURRENT_HIRE_DATE": hired.isoformat(),
               "CURRENT_TERMINATION_DATE": "2026-06-30" if terminated else "",
               "CURRENT_TERMINATION_CODE": "T" if terminated else "A",
               "POSITION_STATUS": "F" if i % 3 else "P", "SALARY_AMOUNT": 0.0,
               "CUSTOM_DIVISION_NUMBER": "10", "CUSTOM_BRANCH_NUMBER": branch,
               "CUSTOM_DEPARTMENT_NUMBER": dept, "CUSTOM_TEAM_NUMBER": "",
               "TIME_CLOCK_NUMBER": str(500000 + i) if i % 2 else "",
               "E_MAIL_ADDRESS": "e%d@example.com" % i}
        employees.append(row)
        supervisor = "Boss%d" % (i % 50)
        home1 = "H%d" % (i % 7)
        for name, value in (("TWP_SUPERVISOR", supervisor), ("TWP_HOME1", home1),
                            ("TWP_ESSPASSWORD", "ess-pw-%d" % i)):
            additional.append({"EE_NBR": ee_nbr, "NAME": name, "INFO_STRING": value,
                               "INFO_VALUE": "", "INFO_AMOUNT": "", "INFO_DATE": ""})
        rate0, rate1 = 15 + i % 20, 20 + i % 15
        rates.append({"EE_NBR": ee_nbr, "Rate_Amount": rate0, "Custom_Department_Number": dept,
                      "Effective_Date": "2026-01-01"})
        rates.append({"EE_NBR": ee_nbr, "Rate_Amount": rate1, "Custom_Department_Number": "",
                      "Effective_Date": "2026-03-01"})

        if 0.06 <= roll < 0.11:
            continue  # new in payroll: created
        if terminated and roll >= 0.03:
            continue  # gone from TimeWorks before this run
        changed = 0.11 <= roll < 0.21
        emp = {"Employee": i + 1, "EmployeeCode": code, "FirstName": row["FIRST_NAME"],
               "LastName": row["LAST_NAME"] + ("x" if changed else ""), "MiddleName": "M",
               "SSN": row["SOCIAL_SECURITY_NUMBER"].replace("-", ""), "Department": dept,
               "Location": branch, "Supervisor": supervisor, "StartDate": hired.isoformat(),
               "EndDate": "", "LunchMinutes": 30, "AutoLunchHours": 0.5, "PayRate0": rate0,
               "PayRate1": rate1, "PayRate2": 0, "PayRate3": 0, "CardNumber1": code,
               "Schedule": "DAY", "ExportBlock": False}
        site_employees.append(emp)
        if 0.21 <= roll < 0.24:
            old = dict(emp, Employee=n + i + 1, EndDate="2015-05-05")
            site_employees.append(old)  # an old inactive record of the same code
        cards.append({"employee": code, "web_clock_enabled": "false",
                      "extra": {"Email": row["E_MAIL_ADDRESS"], "MobileEnabled": "false"},
                      "clock_numbers": [row["TIME_CLOCK_NUMBER"]] if row["TIME_CLOCK_NUMBER"] else [],
                      "states": [{"effective_date": "2026-01-01",
                                  "variables": {"Department": dept, "Location": branch,
                                                "Home1": home1, "PayRate0": str(rate0),
                                                "PayRate1": str(rate1)}}],
                      "lines": []})
    for i in range(n // 20):  # employees of the site that payroll no longer has
        site_employees.append({"Employee": 3 * n + i, "EmployeeCode": "X%06d" % i,
                               "FirstName": "Old", "LastName": "Timer%d" % i, "Location": "B1"})
    for i in range(0, n, 1000):  # duplicate codes
        site_employees.append(dict(site_employees[i], Employee=4 * n + i))

    def write(name, text):
        with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
            f.write(text)

    for query, rows in (("qEEExport", employees), ("qEEAdditionalFieldsExport", additional),
                        ("qEERateExport", rates)):
        columns = payroll_server.QUERIES[query][2]
        answer = payroll_server.dataset(columns, rows)
        write(query + ".xml", xmlrpc.client.dumps((answer,), methodresponse=True,
                                                  allow_none=False))
    site = {"employees": site_employees, "time_cards": cards}
    # The simulator finds a card's employee by a scan; an index keeps this linear.
    first = {}
    for emp in site_employees:
        first.setdefault(emp.get("EmployeeCode"), emp)
    timeclock_server.employee_by_code = lambda _site, code: first.get(code)
    write("employees.xml", timeclock_server.employees_document(site))
    day = datetime.date.fromisoformat(args.day)
    write("timecards.xml", timeclock_server.unfinalized_document(
        site, day - datetime.timedelta(days=1), day))


if __name__ == "__main__":
    main()
