#!/usr/bin/python3
"""Judges every line of the files given with python3-email-validator (Debian's package),
without DNS, and prints per file: lines, accepted, refused and lines a second.

    /usr/bin/python3 bench/validator_compare.py FILE...
"""
import sys
import time

from email_validator import EmailNotValidError, validate_email


def judge(path):
    accepted = refused = 0
    start = time.perf_counter()
    with open(path, "rb") as f:
        for raw in f:
            line = raw[:-1] if raw.endswith(b"\n") else raw
            if line.endswith(b"\r"):
                line = line[:-1]
            try:
                validate_email(line.decode("utf-8"), check_deliverability=False)
                accepted += 1
            except (EmailNotValidError, UnicodeDecodeError):
                refused += 1
    seconds = time.perf_counter() - start
    lines = accepted + refused
    print(f"{path}\t{lines}\t{accepted}\t{refused}\t{lines / seconds if seconds else 0:.0f}")


for name in sys.argv[1:]:
    judge(name)
