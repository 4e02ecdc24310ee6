#!/usr/bin/env python3
"""Prints what junitparser, a reader of JUnit XML reports that CI tools use, reads from a
report: each suite with its counts, then each of its cases with its result and message, one
line each, for a test to compare with what the report must hold."""
import sys

import junitparser


def main(path):
    report = junitparser.JUnitXml.fromfile(path)
    suites = [report] if isinstance(report, junitparser.TestSuite) else list(report)
    for suite in suites:
        print(f"suite {suite.name}: tests {suite.tests}, failures {suite.failures}, "
              f"errors {suite.errors}")
        for case in suite:
            results = case.result
            if not isinstance(results, list):
                results = [results] if results else []
            line = f"case {case.classname} | {case.name} | "
            if not results:
                line += "passed"
            for result in results:
                line += f"{type(result).__name__.lower()} | {result.message} | {result.text}"
            print(line)


if __name__ == "__main__":
    main(sys.argv[1])
