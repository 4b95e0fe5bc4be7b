# SPDX-License-Identifier: GPL-3.0-or-later
"""The decoder seen over the accessibility bus (AT-SPI), as a screen reader or an
automation script sees it: open the sample log through File/Open and its dialog,
find "Battery Voltage" by name, choose it with its action, and read the value box
and the count label back. Prints what a screen reader reads for the shown frame.

Usage: accessibility_bus.py PROGRAM LOG (under Xvfb and a private session bus)
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

TIMEOUT = 30.0  # seconds for any one thing to appear; the window reacts in far less


def poll(what, probe, process=None, timeout=TIMEOUT):
    """probe() until it gives something true, or fail naming what never came."""
    deadline = time.monotonic() + timeout
    while True:
        if process is not None and process.poll() is not None:
            raise AssertionError(f"the program ended ({process.returncode}) before {what}")
        try:
            result = probe()
        except Exception:  # the tree changes under a walk while the window builds
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def has_state(node, state):
    return node.getState().contains(state)


def find(root, role, name=None, prefix=None):
    def matches(node):
        if node is None or node.getRole() != role:
            return False
        if name is not None:
            return node.name == name
        return prefix is None or node.name.startswith(prefix)

    return pyatspi.findDescendant(root, matches)


def act(node, *names, opens_modal=False):
    """Runs the first of the node's actions that carries one of the names.

    An action that opens a modal dialog answers only when the dialog closes; its
    call is given up after a moment, and the dialog is then driven over the bus."""
    action = node.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for i, offered_name in enumerate(offered):
        if offered_name.lower() in (n.lower() for n in names):
            if not opens_modal:
                action.doAction(i)
                return
            Atspi.set_timeout(1000, -1)
            try:
                action.doAction(i)
            except GLib.GError:
                pass
            finally:
                Atspi.set_timeout(-1, -1)
            return
    raise AssertionError(f"{node.name!r} offers {offered}, none of {names}")


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def application(process):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == process.pid:
            return app
    return None


def expect(what, actual, expected):
    if actual != expected:
        raise AssertionError(f"{what}: {actual!r}, expected {expected!r}")


def spoken(node):
    """Name, role, value and description, in the order a screen reader says them."""
    parts = [node.name, node.getLocalizedRoleName()]
    if node.getRole() == pyatspi.ROLE_RADIO_BUTTON:
        parts.append("checked" if has_state(node, pyatspi.STATE_CHECKED) else "not checked")
    try:
        parts.append(repr(text_of(node)))
    except NotImplementedError:
        pass
    try:
        parts.append(f"value {node.queryValue().currentValue:g}")
    except NotImplementedError:
        pass
    if node.description:
        parts.append(node.description)
    return ", ".join(p for p in parts if p)


def read_window(window):
    lines = []

    def visit(node):
        if node is None or not has_state(node, pyatspi.STATE_SHOWING):
            return
        if node.name or node.getRole() not in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_FRAME):
            lines.append(spoken(node))
        for child in node:
            visit(child)

    visit(window)
    return lines


def main(program, log):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    process = subprocess.Popen([program], env=env)
    try:
        app = poll("the program on the accessibility bus", lambda: application(process), process)
        window = poll("the main window", lambda: find(app, pyatspi.ROLE_FRAME,
                                                      name="TESKA-5 (VORLAN) Telemetry Decoder"))
        open_item = poll("File/Open", lambda: find(window, pyatspi.ROLE_MENU_ITEM, name="Open"))
        act(open_item, "Press", "Trigger", "Click", opens_modal=True)

        dialog = poll("the open dialog", lambda: find(app, pyatspi.ROLE_DIALOG))
        file_name = poll("the dialog's file name box",
                         lambda: find(dialog, pyatspi.ROLE_TEXT, prefix="File name"))
        file_name.queryEditableText().setTextContents(log)
        act(poll("the dialog's Open button", lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, name="Open")),
            "Press")

        counts = poll("the count label after the load",
                      lambda: find(window, pyatspi.ROLE_LABEL, prefix="Frame counts: "))
        expect("count label", counts.name, "Frame counts: SYST: 15   |   MEMS: 30")

        print("--- what a screen reader reads of the window at the sample log's first frame ---")
        for line in read_window(window):
            print(line)

        battery = poll("Battery Voltage by name",
                       lambda: find(window, pyatspi.ROLE_RADIO_BUTTON, prefix="Battery Voltage"))
        expect("option button", battery.name, "Battery Voltage, SYST channel 18")
        act(battery, "Toggle", "Press")
        poll("Battery Voltage checked", lambda: has_state(battery, pyatspi.STATE_CHECKED))
        chart = poll("the chart of Battery Voltage", lambda: pyatspi.findDescendant(
            window, lambda n: n is not None and n.name == "Chart of Battery Voltage, SYST channel 18"))
        if not chart.description.startswith("15 points, smallest "):
            raise AssertionError(f"chart description {chart.description!r}")
        value = find(window, pyatspi.ROLE_TEXT, name="Battery Voltage value")
        expect("value box description", value.description, "SYST channel 18, unit V")
        voltage = text_of(value)
        report = open(os.path.splitext(log)[0] + ".info", encoding="latin-1").read()
        # The report of the shown frame, written by the program, holds the same text.
        if not voltage or f"Battery Voltage    : {voltage} V" not in report:
            raise AssertionError(f"value box reads {voltage!r}, unlike the report of the frame")
        position = find(window, pyatspi.ROLE_TEXT, name="Frame position")
        expect("frame position", text_of(position), "SYST: #1 / 15")
        unused = find(window, pyatspi.ROLE_RADIO_BUTTON, name="not used, SYST channel 17")
        if unused is None or has_state(unused, pyatspi.STATE_SHOWING):
            raise AssertionError("channel 17 is missing or reported as showing")

        print("--- after choosing Battery Voltage through its action ---")
        for node in (battery, value, counts, chart):
            print(spoken(node))

        exit_item = find(window, pyatspi.ROLE_MENU_ITEM, name="Exit")
        act(exit_item, "Press", "Trigger", "Click")
        # Exit ends with success; a leak report under the sanitizers would end it otherwise.
        if process.wait(timeout=TIMEOUT) != 0:
            raise AssertionError(f"the program ended with {process.returncode}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    print("PASS")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
