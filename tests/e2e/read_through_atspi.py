#!/usr/bin/env python3
"""Reads the calculator the way a screen reader does: from another process,
through the AT-SPI accessibility bus.

    read_through_atspi.py <TorvelAngle> <torvel-scan>

Runs inside a D-Bus session of its own and on an X server (accessibility.sh
provides both, at the density under test). Starts the program with Qt's
accessibility bridge on, checks that every numeric field is named by its
label and described by its hint, that the windows are frames named by their
titles and lie where the X server has them, that no panel poses as a window,
that the buttons have names, presses "Run" through the button's accessible
action, and reads the whole results table cell by cell and its column
headers, comparing every name (without the padding spaces) and every text
(with them) with what torvel-scan prints for the same settings: the
defaults, a scan with forty results and one without, which must read as a
table of no rows under its column headers (which the table's column-header
query answers too) that says there are no results; each results window's
description names the settings of its Run. Every wait has a deadline,
stretched by TORVEL_E2E_WAIT_PERCENT, the factor in hundredths that
accessibility.sh takes from xvfb.sh (the build and the machine's load).
"""
import os
import subprocess
import sys
import time

import pyatspi

MAIN_TITLE = "Torvel Chain Calculator"
RESULTS_TITLE = "Torvel Chain Angle Output"
# Caption of each field's label, and the default the field shows.
FIELDS = {
    "First Untwisted Chain Length": "30",
    "Last Untwisted Chain Length": "180",
    "Revolutions Test Count": "40000",
    "Threshold Collision Angle (x10^-8)": "1000",
    "Links in Untwisted Chain": "1",
    "Collision Angle": "2",
    "Elapsed Time Between Contact": "2",
    "Torvel Revolutions Between Contact": "1",
}

step = 0


def scaled(seconds):
    """A deadline for the Release build on an idle machine, stretched."""
    try:
        percent = max(100, int(os.environ.get("TORVEL_E2E_WAIT_PERCENT", "100")))
    except ValueError:
        percent = 100
    return seconds * percent / 100


def ok(what):
    global step
    step += 1
    print(f"[atspi] ok {step} - {what}", flush=True)


def fail(what):
    print(f"[atspi] FAIL - {what}", file=sys.stderr, flush=True)
    sys.exit(1)


def wait_for(probe, what, seconds=30):
    seconds = scaled(seconds)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the program may still be building its tree
            found = None
        if found:
            return found
        time.sleep(0.2)
    fail(f"timed out after {seconds:.0f} s waiting for {what}")


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def descendants(acc, role):
    """Every object below acc with the role, in tree order (tables are not
    entered: their cells are read through the table itself)."""
    found = []
    for child in children(acc):
        if child is None:
            continue
        if child.getRole() == role:
            found.append(child)
        if child.getRole() != pyatspi.ROLE_TABLE:
            found.extend(descendants(child, role))
    return found


def x_geometry(title):
    """The window's position and size on the screen, as the X server has them."""
    out = subprocess.run(["xwininfo", "-name", title], check=True, capture_output=True, text=True,
                         timeout=scaled(10)).stdout
    field = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        field[key] = value.strip()
    return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
            int(field["Width"]), int(field["Height"]))


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def check_window(window, title):
    """A window is a frame with its title, exactly where the X server has it;
    below it nothing else is a frame (a caption-less panel is a panel)."""
    if window.getRoleName() != "frame":
        fail(f"window '{title}' is a {window.getRoleName()!r}, not a frame")
    if extents(window) != x_geometry(title):
        fail(f"window '{title}' is at {extents(window)} to assistive technology, at {x_geometry(title)} on the screen")
    frames = [d for d in descendants(window, pyatspi.ROLE_FRAME)]
    if frames:
        fail(f"{len(frames)} objects inside '{title}' pose as windows: {[f.name for f in frames]}")
    panels = descendants(window, pyatspi.ROLE_PANEL)
    if not panels:
        fail(f"no panels in '{title}'")
    for panel in panels:
        # (The main window's input panel is 4 pixels wider than the window
        # by design; its right edge is cut off.)
        if not inside(extents(panel)[:2] + (1, 1), extents(window)):
            fail(f"a panel of '{title}' at {extents(panel)} lies outside its window at {extents(window)}")
    ok(f"'{title}' is a frame where the screen has it, its {len(panels)} panels are panels inside it")


def window_named(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is None:
            continue
        for window in children(app):
            if window is not None and window.name == title:
                return window
    return None


# A scan that fills the table: forty results, most of them scrolled out of
# view at first. Field caption, value typed, torvel-scan's option.
FULL_SCAN = [
    ("Links in Untwisted Chain", "1", "--links-weight"),
    ("Collision Angle", "1", "--angle-weight"),
    ("Elapsed Time Between Contact", "1", "--time-weight"),
    ("Torvel Revolutions Between Contact", "1", "--cycles-weight"),
    ("First Untwisted Chain Length", "4", "--first"),
    ("Last Untwisted Chain Length", "60", "--last"),
    ("Revolutions Test Count", "20000", "--revs"),
    ("Threshold Collision Angle (x10^-8)", "5000", "--threshold"),
]

# A scan without results: the table is its header row alone.
EMPTY_SCAN = [
    ("First Untwisted Chain Length", "100", "--first"),
    ("Last Untwisted Chain Length", "100", "--last"),
    ("Revolutions Test Count", "100", "--revs"),
    ("Threshold Collision Angle (x10^-8)", "100", "--threshold"),
]


def expected_table(scan, options=()):
    out = subprocess.run([scan, *options], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in out.split("\n") if line]


def check_fields(main):
    entries = descendants(main, pyatspi.ROLE_TEXT)
    names = sorted(e.name for e in entries)
    if names != sorted(FIELDS):
        fail(f"field names {names}, expected {sorted(FIELDS)}")
    for entry in entries:
        text = entry.queryText()
        shown = text.getText(0, text.characterCount)
        if shown != FIELDS[entry.name]:
            fail(f"field '{entry.name}' shows '{shown}', expected '{FIELDS[entry.name]}'")
        description = entry.description
        if not description.startswith("Allowed Maximum") or \
                not description.endswith("Press F1 for help on this field."):
            fail(f"field '{entry.name}' is described as {description!r}, not by its hint")
    ok("the eight fields are named by their labels, show their defaults and are described by their hints")


def enter_fields(main, settings):
    """Writes each field as assistive technology can (focus, new text) and
    moves the focus on, so that the window takes the value as the field is
    left."""
    # With no window manager on this X server nothing activates the main
    # window again once the results window has gone: do it as a click would.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{MAIN_TITLE}$",
                    "windowfocus", "--sync"], check=True, timeout=scaled(10))
    entries = {e.name: e for e in descendants(main, pyatspi.ROLE_TEXT)}
    for caption, value, _ in settings:
        entry = entries[caption]
        entry.queryComponent().grabFocus()
        wait_for(lambda: entry.getState().contains(pyatspi.STATE_FOCUSED), f"the focus in '{caption}'", 10)
        entry.queryEditableText().setTextContents(value)
    help_button = [b for b in descendants(main, pyatspi.ROLE_PUSH_BUTTON) if b.name == "Help"][0]
    help_button.queryComponent().grabFocus()
    wait_for(lambda: help_button.getState().contains(pyatspi.STATE_FOCUSED), "the focus on 'Help'", 10)


def press(main, caption):
    buttons = [b for b in descendants(main, pyatspi.ROLE_PUSH_BUTTON) if b.name == caption]
    if len(buttons) != 1:
        fail(f"{len(buttons)} buttons named '{caption}'")
    action = buttons[0].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail(f"button '{caption}' offers no press action: {names}")
    action.doAction(names.index("Press"))


def exact_text(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def check_table(results, expected):
    tables = descendants(results, pyatspi.ROLE_TABLE)
    if len(tables) != 1:
        fail(f"{len(tables)} tables in the results window")
    table_acc = tables[0]
    table = table_acc.queryTable()
    header, rows = expected[0], expected[1:]
    if (table.nRows, table.nColumns) != (len(rows), len(header)):
        fail(f"table of {table.nRows} x {table.nColumns}, expected {len(rows)} x {len(header)}")
    if not inside(extents(table_acc), extents(results)):
        fail(f"the table at {extents(table_acc)} lies outside its window at {extents(results)}")
    # The header row: the first children, column headers named by their
    # texts without padding, the exact text as their text; the same names as
    # the columns' descriptions, which a reader has also for an empty table.
    for c, text in enumerate(header):
        cell = table_acc.getChildAtIndex(c)
        if cell.getRole() != pyatspi.ROLE_TABLE_COLUMN_HEADER or cell.name != text.strip() or exact_text(cell) != text:
            fail(f"column {c} header is a {cell.getRoleName()!r} named {cell.name!r} with text "
                 f"{exact_text(cell)!r}, expected {text.strip()!r} and {text!r}")
        if table.getColumnDescription(c) != text.strip():
            fail(f"column {c} described as {table.getColumnDescription(c)!r}, expected {text.strip()!r}")
        # Also for an empty table: its column headers are its header row.
        cell = table.getColumnHeader(c)
        if cell is None or cell.name != text.strip() or cell.getRole() != pyatspi.ROLE_TABLE_COLUMN_HEADER:
            fail(f"column {c} header {None if cell is None else cell.name!r}, expected {text.strip()!r}")
    for r, row in enumerate(rows):
        cell = table.getRowHeader(r)
        if cell is None or cell.name != row[0].strip():
            fail(f"row {r} header {None if cell is None else cell.name!r}, expected {row[0].strip()!r}")
        for c, text in enumerate(row):
            cell = table.getAccessibleAt(r, c)
            if cell is None or cell.name != text.strip() or exact_text(cell) != text:
                fail(f"cell ({r}, {c}) reads {None if cell is None else cell.name!r}, "
                     f"text {None if cell is None else exact_text(cell)!r}, expected {text!r}")
    first = table.getAccessibleAt(0, 0) if rows else table_acc.getChildAtIndex(0)
    if not inside(extents(first), extents(table_acc)):
        fail(f"the first cell at {extents(first)} lies outside its table at {extents(table_acc)}")
    if rows:
        ok(f"the results table reads {len(rows)} rows of {len(header)} cells under their column headers, "
           f"each row headed by its first cell, every name and text as torvel-scan prints it")
    else:
        if not table_acc.description.startswith("No results"):
            fail(f"an empty table described as {table_acc.description!r}")
        # Asking an empty table for its first row's header must be answered
        # (the bridge reads that row's first cell without checking for none).
        cell = table.getRowHeader(0)
        if cell is None or cell.name != header[0].strip():
            fail(f"the empty table's row header {None if cell is None else cell.name!r}, expected {header[0].strip()!r}")
        ok(f"an empty result reads as a table of no rows under its {len(header)} column headers, "
           f"described as {table_acc.description!r}")


def check_settings(results, fields):
    """The results window's description names the settings of its Run, each
    field's caption with the value it had when Run was pressed."""
    description = results.description
    if not description.startswith("Settings of this table."):
        fail(f"the results window is described as {description!r}")
    for caption, value in fields.items():
        if not any(f"{caption} {value}{end}" in description for end in (",", ".")):
            fail(f"the results window's description lacks '{caption} {value}': {description!r}")
    ok("the results window's description names the settings of its Run")


def main():
    if len(sys.argv) != 3:
        fail("usage: read_through_atspi.py <TorvelAngle> <torvel-scan>")
    app, scan = sys.argv[1], sys.argv[2]
    expected = expected_table(scan)
    if len(expected) < 2:
        fail("torvel-scan gives no results for the default settings")

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
    program = subprocess.Popen([app], env=env)
    try:
        main_window = wait_for(lambda: window_named(MAIN_TITLE), f"a window named '{MAIN_TITLE}'")
        ok("the main window is named by its title")
        check_window(main_window, MAIN_TITLE)
        check_fields(main_window)
        buttons = sorted(b.name for b in descendants(main_window, pyatspi.ROLE_PUSH_BUTTON))
        if buttons != ["Defaults", "Exit", "Help", "Run"]:
            fail(f"buttons named {buttons}")
        ok("the four buttons are named by their captions")

        press(main_window, "Run")
        results = wait_for(lambda: window_named(RESULTS_TITLE), f"a window named '{RESULTS_TITLE}'")
        ok("Run, pressed through its accessible action, opens the named results window")
        buttons = sorted(b.name for b in descendants(results, pyatspi.ROLE_PUSH_BUTTON))
        if buttons != ["Copy to Clipboard", "Exit"]:
            fail(f"results window buttons named {buttons}")
        check_window(results, RESULTS_TITLE)
        check_table(results, expected)
        fields = dict(FIELDS)
        check_settings(results, fields)

        for settings, results_expected in ((FULL_SCAN, 40), (EMPTY_SCAN, 0)):
            # Close the last results window through its own "Exit"; the next
            # Run's window is then the only one with the title.
            press(results, "Exit")
            wait_for(lambda: window_named(RESULTS_TITLE) is None, "the results window to close")
            enter_fields(main_window, settings)
            ok("the fields take new values written through assistive technology")
            press(main_window, "Run")
            results = wait_for(lambda: window_named(RESULTS_TITLE), f"a window named '{RESULTS_TITLE}'")
            table = expected_table(scan, [arg for caption, value, option in settings for arg in (option, value)])
            if len(table) != results_expected + 1:
                fail(f"torvel-scan gives {len(table) - 1} results, not {results_expected}")
            check_table(results, table)
            fields.update((caption, value) for caption, value, _ in settings)
            check_settings(results, fields)
    finally:
        program.terminate()
        try:
            program.wait(scaled(10))
        except subprocess.TimeoutExpired:
            program.kill()


if __name__ == "__main__":
    main()
