#!/usr/bin/python3
"""Reads a web viewer page the way a browser's HTML parser splits it, with Python's html.parser,
and prints what it found as one JSON object: the tab title, the heading, every script element (its
attributes and its text as the parser ends it) and the payload of the kelvo-model element, parsed.
Node then checks the viewer script's syntax.

Usage: viewer_page_reader.py <page.html> <folder for the extracted script>
"""
import html.parser
import json
import os
import subprocess
import sys


class PageReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.scripts = []
        self.title = ""
        self.heading = ""
        self._in = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "script":
            self.scripts.append({"attributes": attributes, "text": ""})
            self._in = "script"
        elif tag == "title":
            self._in = "title"
        elif tag == "h1" and attributes.get("id") == "title":
            self._in = "heading"

    def handle_endtag(self, tag):
        if tag in ("script", "title", "h1"):
            self._in = None

    def handle_data(self, data):
        if self._in == "script":
            self.scripts[-1]["text"] += data
        elif self._in == "title":
            self.title += data
        elif self._in == "heading":
            self.heading += data


def main():
    page, folder = sys.argv[1], sys.argv[2]
    reader = PageReader()
    with open(page, encoding="utf-8") as file:
        reader.feed(file.read())
    reader.close()
    models = [s for s in reader.scripts if s["attributes"].get("id") == "kelvo-model"]
    viewer = [s for s in reader.scripts if not s["attributes"].get("type")]
    found = {"title": reader.title, "heading": reader.heading,
             "scriptCount": len(reader.scripts),
             "payload": json.loads(models[0]["text"]) if len(models) == 1 else None}
    if len(viewer) == 1:
        script = os.path.join(folder, "viewer.js")
        with open(script, "w", encoding="utf-8") as file:
            file.write(viewer[0]["text"])
        done = subprocess.run(["node", "--check", script], capture_output=True, text=True, timeout=120)
        found["nodeCheck"] = done.returncode
        found["nodeOutput"] = done.stdout + done.stderr
    print(json.dumps(found))


if __name__ == "__main__":
    main()
