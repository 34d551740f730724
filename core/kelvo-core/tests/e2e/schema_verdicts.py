#!/usr/bin/python3
"""The verdicts of an independent JSON Schema validator (python3-jsonschema) on argument objects.

Usage: schema_verdicts.py <cases.json>
The file holds {"schemas": {command: schema}, "cases": [[command, args], ...]}; the last line printed
is a JSON array holding, for each case in order, whether its arguments are valid under its schema.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        given = json.load(file)
    validators = {}
    verdicts = []
    for command, args in given["cases"]:
        if command not in validators:
            schema = given["schemas"][command]
            jsonschema.Draft202012Validator.check_schema(schema)
            validators[command] = jsonschema.Draft202012Validator(schema)
        verdicts.append(validators[command].is_valid(args))
    print(json.dumps(verdicts))


if __name__ == "__main__":
    main()
