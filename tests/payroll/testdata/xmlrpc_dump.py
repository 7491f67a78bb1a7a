#!/usr/bin/env python3
"""Reads payroll tables with Python's own xmlrpc.client and prints them in the plain text form
that the codec test prints from our client, so that the two readings can be compared.

    xmlrpc_dump.py URL CAFILE QUERYDIR APPKEY USER PASSWORD
"""
import ssl
import sys
import xmlrpc.client

TYPES = {2: "float", 4: "int", 12: "string", 16: "boolean", 91: "date", 93: "datetime", 2004: "blob"}
# (title, client to open or None, query file or None for the rate override SQL, params)
READS = [
    ("TMP_CL", None, "TMP_CL.rwq", None),
    ("TMP_CO", None, "TMP_CO.rwq", None),
    ("TMP_PR", None, "TMP_PR.rwq", None),
    ("V_FIELD_CONSTANTS", None, "V_FIELD_CONSTANTS.rwq", None),
    ("PR_BATCH 1", 1, "PR_BATCH.rwq", {"CL_NBR": 1}),
    ("CUSTOM_DBDT 1", 1, "CUSTOM_DBDT.rwq", {"CL_NBR": 1}),
    ("CO_E_D_CODES 1", 1, "CO_E_D_CODES.rwq", {"CL_NBR": 1}),
    ("qEEExport 11", 1, "qEEExport.rwq", {"CO_NBR": 11}),
    ("qEEAdditionalFieldsExport 11", 1, "qEEAdditionalFieldsExport.rwq", {"CO_NBR": 11}),
    ("qEERateExport 11", 1, "qEERateExport.rwq", {"CO_NBR": 11}),
    ("qEEExport 21", 2, "qEEExport.rwq", {"CO_NBR": 21}),
    ("qEERateExport 21", 2, "qEERateExport.rwq", {"CO_NBR": 21}),
    ("OVERRIDES 2", None, None, 2),
]
OVERRIDE_SQL = ("SELECT t1.Custom_E_D_Code_Number, t1.Override_Rate, t1.Override_Rate_Type FROM Cl_E_Ds t1, "
                "Co_E_D_Codes t2 WHERE t1.Cl_E_Ds_Nbr = t2.Cl_E_Ds_Nbr and {AsOfNow<t1>} and {AsOfNow<t2>} and "
                "t1.Override_Rate_Type = 'A' and not (t1.Override_Rate is Null) ORDER BY Custom_E_D_Code_Number")


def text(value, kind):
    if value is None:
        return "<null>"
    if kind == "float":
        return "%.6f" % value
    if kind in ("date", "datetime"):
        v = value.value  # yyyymmddThh:mm:ss
        return "%s-%s-%sT%s" % (v[0:4], v[4:6], v[6:8], v[9:17])
    if kind == "boolean":
        return "true" if value else "false"
    if kind == "blob":
        return value.data.hex()
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def dump(title, result, out):
    out.append("# " + title)
    dataset = result["DATASET"]
    meta, val = dataset["meta"], dataset["val"]
    keys = list(meta)
    kinds = [TYPES.get(meta[k]["tp"], "unknown") for k in keys]
    out.append("\t".join("%s:%s" % (meta[k]["nm"], kind) for k, kind in zip(keys, kinds)))
    for row in val.values():
        values = []
        for key, kind in zip(keys, kinds):
            value = row.get(key)
            if value == "" and kind != "string":
                value = None
            values.append(text(value, kind))
        out.append("\t".join(values))


def main():
    url, cafile, querydir, appkey, user, password = sys.argv[1:7]
    server = xmlrpc.client.ServerProxy(url, context=ssl.create_default_context(cafile=cafile))
    session = server.vel.sb.connect(appkey, "", user, password)["SESSION"]
    out = []
    for title, client, query, params in READS:
        if query is None:
            result = getattr(server.vel.legacy, "openSQL")(session, OVERRIDE_SQL, "", params)
        else:
            if client is not None:
                server.vel.sb.openClient(session, client)
            with open(querydir + "/" + query, "rb") as f:
                args = [session, xmlrpc.client.Binary(f.read()), ""]
            if params is not None:
                args.append(params)
            result = server.vel.runQBQuery(*args)
        dump(title, result, out)
    server.vel.disconnect(session)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
