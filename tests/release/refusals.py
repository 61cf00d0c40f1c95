"""Runs a checker on what ships, which it must accept, and on faulty variants, each of
which it must refuse with a problem naming the fault."""


def run_cases(check, root, what_ships: str, shipped, cases) -> int:
    """cases: (what, faulty input, a word the report must carry). Returns the status."""
    failures = 0
    accepted = check(shipped, root)
    if accepted:
        print(f"FAIL {what_ships} is refused:", *accepted, sep="\n  ")
        failures += 1
    for what, data, word in cases:
        problems = check(data, root)
        if not any(word in p for p in problems):
            print(f"FAIL {what}: expected a problem with {word!r}, got {problems}")
            failures += 1
        else:
            print(f"ok   {what}: {next(p for p in problems if word in p)}")
    return 1 if failures else 0
