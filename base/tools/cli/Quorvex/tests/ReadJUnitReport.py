#!/usr/bin/env python3
"""Prints what junitparser, a reader of JUnit XML reports that CI tools use, reads from one
report or several read together (joined as a CI tool joins them, which merges suites of the
same name and properties): each suite with its counts, its properties, then each of its
cases with its result and message, one line each, for a test to compare with what the
reports must hold."""
import sys

import junitparser


def main(paths):
    report = None
    for path in paths:
        read = junitparser.JUnitXml.fromfile(path)
        report = read if report is None else report + read
    suites = [report] if isinstance(report, junitparser.TestSuite) else list(report)
    for suite in suites:
        print(f"suite {suite.name}: tests {suite.tests}, failures {suite.failures}, "
              f"errors {suite.errors}")
        for prop in suite.properties():
            print(f"property {prop.name} = {prop.value}")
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
    main(sys.argv[1:])
