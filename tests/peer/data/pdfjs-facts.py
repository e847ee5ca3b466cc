#!/usr/bin/env python3
"""Writes what qpdf reads of every file in the pdf.js corpus folder, so the
corpus walk compares against it without running qpdf's JSON output again.

Usage: tests/peer/data/pdfjs-facts.py CORPUS/pdfjs > tests/peer/data/pdfjs-facts.tsv

Columns: file, outline items (every item of the tree), annotations (entries of
the pages' /Annots that are dictionaries, summed over the pages), form fields
(distinct terminal fields qpdf lists), attachments (entries of the embedded
files name tree), and the attachments' names joined by '|'.
Files qpdf cannot read as JSON are left out.
"""
import json
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def resolve(objects, value, depth=0):
    while isinstance(value, str) and value.endswith(" R") and depth < 32:
        entry = objects.get("obj:" + value)
        if entry is None:
            return None
        value = entry.get("value", entry.get("stream", {}).get("dict"))
        depth += 1
    return value


def count_outlines(items):
    return sum(1 + count_outlines(i.get("kids", [])) for i in items)


def facts(path):
    try:
        out = subprocess.run(
            ["qpdf", "--json", "--json-key=pages", "--json-key=outlines", "--json-key=acroform",
             "--json-key=attachments", "--json-key=qpdf", str(path)],
            capture_output=True, timeout=120).stdout
        j = json.loads(out)
    except Exception:
        return None
    objects = j["qpdf"][1]
    annots = 0
    for page in j["pages"]:
        pd = resolve(objects, page["object"])
        arr = resolve(objects, pd.get("/Annots")) if isinstance(pd, dict) else None
        if isinstance(arr, list):
            annots += sum(1 for a in arr if isinstance(resolve(objects, a), dict))
    fields = len({f["object"] for f in j["acroform"]["fields"]})
    names = sorted(j["attachments"].keys())
    clean = [n.replace("\t", " ").replace("\n", " ").replace("|", " ") for n in names]
    return "\t".join([path.name, str(count_outlines(j["outlines"])), str(annots), str(fields),
                      str(len(names)), "|".join(clean)])


def main():
    folder = Path(sys.argv[1])
    files = sorted(p for p in folder.iterdir() if p.suffix.lower() == ".pdf")
    with ThreadPoolExecutor(6) as pool:
        rows = list(pool.map(facts, files))
    print("file\toutlines\tannotations\tfields\tattachments\tnames")
    for r in rows:
        if r is not None:
            print(r)


main()
