#!/usr/bin/env python3
"""What a screen reader sees of Clipfen, through AT-SPI (pyatspi).

Run by run-accessibility-e2e.sh once the board shows one clipping, whose text
is "First line\\nsecond line". Walks the board, opens the preferences with a
secondary click, reads every control, follows Tab, a field's edit, a colour
picked and a toggle by their events, turns "Confirm when remove a data" on and presses OK
through the actions, then answers the removal alert of the clipping with CANCEL, again
through its action. Prints PASS/FAIL lines; exits 1 when any failed.
"""

import argparse
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = 0
events = []


def check(ok, what, detail=""):
    global failures
    if ok:
        print(f"PASS: {what}")
    else:
        failures += 1
        print(f"FAIL: {what}{': ' + str(detail) if detail else ''}")
    return ok


def pump(seconds):
    """Runs the event loop, which delivers AT-SPI events, for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_until(predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except Exception:  # an object that went away mid-walk
            value = None
        if value:
            return value
        pump(0.1)
    return None


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def walk(accessible):
    yield accessible
    for child in children(accessible):
        if child is not None:
            yield from walk(child)


def role(accessible):
    return accessible.getRoleName()


def states(accessible):
    return accessible.getState()


def find(root, role_name, name=None):
    for accessible in walk(root):
        if role(accessible) == role_name and (name is None or accessible.name == name):
            return accessible
    return None


def find_all(root, role_name):
    return [a for a in walk(root) if role(a) == role_name]


def clipfen_window(name):
    """The program's top-level window of that name (any role), or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is None:
            continue
        for window in children(app):
            if window is not None and window.name == name:
                return window
    return None


def whole_text(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def do_action(accessible, name):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        return False, names
    return action.doAction(names.index(name)), names


def center(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2, extents


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=False)


def on_event(event):
    try:
        events.append((event.type, event.source.name, role(event.source), event.detail1))
    except Exception:
        events.append((event.type, None, None, event.detail1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board-window", required=True)
    args = parser.parse_args()

    pyatspi.Registry.registerEventListener(
        on_event, "object:state-changed:checked", "object:state-changed:focused", "focus:",
        "object:text-changed:insert", "object:text-changed:delete",
        "object:property-change:accessible-value")

    # --- The board: a list named "Clipfen board", the clipping a read-only
    # text named by its first line.
    board_window = wait_until(lambda: clipfen_window("Clipfen"))
    if not check(board_window is not None, "the board window is on the accessibility bus"):
        return
    board = wait_until(lambda: find(board_window, "list", "Clipfen board"))
    if not check(board is not None, 'the board is a list named "Clipfen board"',
                 [(role(a), a.name) for a in walk(board_window)]):
        return
    clipping = wait_until(lambda: board.childCount == 1 and board.getChildAtIndex(0))
    if check(clipping is not None, "the board lists its clipping", board.childCount):
        check(role(clipping) == "text" and clipping.name == "First line",
              "the clipping is a text named by its first line", (role(clipping), clipping.name))
        check(whole_text(clipping) == "First line\nsecond line",
              "the clipping's text is its whole text", whole_text(clipping))
        check(states(clipping).contains(pyatspi.STATE_READ_ONLY)
              and not states(clipping).contains(pyatspi.STATE_EDITABLE),
              "the clipping is read-only", states(clipping).getStates())

    # --- The preferences, opened with a secondary click on free board space.
    bx, by, board_extents = center(board)
    xdotool("mousemove", board_extents.x + 150, board_extents.y + 250, "click", 3)
    prefs = wait_until(lambda: clipfen_window("Clipfen Preferences"))
    if not check(prefs is not None, "the preferences window is on the bus"):
        return
    check(role(prefs) == "dialog" and states(prefs).contains(pyatspi.STATE_MODAL),
          "the preferences are a modal dialog", (role(prefs), states(prefs).getStates()))
    boxes = wait_until(lambda: len(find_all(prefs, "check box")) == 4 and find_all(prefs, "check box"))
    check(boxes and [b.name for b in boxes] == [
        "Save data", "Resize to fit", "Copy text attributes", "Confirm when remove a data"],
        "the four check boxes are named by their labels", boxes and [b.name for b in boxes])
    if boxes:
        # The defaults: every option on but the removal's confirmation.
        checked = [states(b).contains(pyatspi.STATE_CHECKED) for b in boxes]
        check(checked == [True, True, True, False], "the check boxes tell their states", checked)
        check(all(states(b).contains(pyatspi.STATE_FOCUSABLE) for b in boxes),
              "the check boxes are focusable",
              [[str(s) for s in states(b).getStates()] for b in boxes])
    fields = [a for a in find_all(prefs, "text") if a.name]
    named = {f.name.strip(): f for f in fields}
    check("Text box default:  Width" in named and "Height" in named,
          "the size fields are named by their labels", list(named))
    if "Height" in named:
        height = named["Height"]
        check(whole_text(height) == "100" and states(height).contains(pyatspi.STATE_EDITABLE),
              "a size field holds its text and is editable",
              (whole_text(height), states(height).getStates()))
    colour = find(prefs, "color chooser")
    if check(colour is not None, "the colour control is a colour chooser"):
        value = colour.queryValue().currentValue
        check(colour.name == "Background color" and int(value) == 0xC0C0C0,
              "the colour control is named and gives its red, green and blue",
              (colour.name, hex(int(value))))
        channels = {c.name: whole_text(c) for c in find_all(colour, "text")}
        check(channels == {"R": "192", "G": "192", "B": "192"},
              "its red, green and blue entries hold their values", channels)
    buttons = {b.name: b for b in find_all(prefs, "push button")}
    check(set(buttons) == {"CANCEL", "OK"}, "the buttons are named by their labels", list(buttons))
    if "OK" in buttons:
        check(states(buttons["OK"]).contains(pyatspi.STATE_IS_DEFAULT)
              and not states(buttons["CANCEL"]).contains(pyatspi.STATE_IS_DEFAULT),
              "OK is the default button")
    statics = [a.name for a in walk(prefs) if role(a) in ("label", "static")]
    check({"Clipfen version1.2", "Written by Tovak", "Backgroud Color:"} <= set(statics),
          "the drawn texts are static texts", statics)

    # --- Tab moves the focus, and the move is announced.
    del events[:]
    xdotool("key", "Tab")
    focused = wait_until(lambda: [a for a in walk(prefs) if states(a).contains(pyatspi.STATE_FOCUSED)])
    check(focused and len(focused) == 1, "one control holds the focus after Tab",
          focused and [(role(a), a.name) for a in focused])
    pump(0.5)
    announced = [e for e in events if e[0].startswith("focus") or
                 (e[0] == "object:state-changed:focused" and e[3] == 1)]
    check(focused and any(e[1] == focused[0].name for e in announced),
          "the focus change is announced", events)

    # --- A field focused through its action and edited with keys: the new
    # text is announced.
    if "Height" in named:
        height = named["Height"]
        done, names = do_action(height, "SetFocus")
        check(done, "a field offers SetFocus", names)
        check(wait_until(lambda: states(height).contains(pyatspi.STATE_FOCUSED)),
              "SetFocus puts the focus in the field")
        del events[:]
        xdotool("key", "ctrl+a", "BackSpace")
        xdotool("type", "42")
        check(wait_until(lambda: whole_text(height) == "42"), "the field's text follows the keys",
              whole_text(height))
        pump(0.3)
        check(any(e[0] == "object:text-changed:insert" and e[1] == height.name for e in events),
              "the new text is announced", events)

    # --- A colour cell clicked: the colour control's new value is announced.
    if colour is not None:
        extents = colour.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        del events[:]
        xdotool("mousemove", extents.x + 20 * 5 + 2, extents.y + 4 * 5 + 2, "click", 1)
        changed = wait_until(lambda: int(colour.queryValue().currentValue) != 0xC0C0C0)
        check(changed, "a click on a colour cell changes the colour control's value")
        pump(0.3)
        check(any(e[0] == "object:property-change:accessible-value" and e[1] == colour.name
                  for e in events), "the new value is announced", events)

    # --- Toggling a check box through its action, announced; then OK.
    if boxes:
        confirm = boxes[3]
        del events[:]
        done, names = do_action(confirm, "Toggle")
        check(done, "the check box offers Toggle", names)
        check(wait_until(lambda: states(confirm).contains(pyatspi.STATE_CHECKED)),
              "Toggle checks the check box")
        pump(0.3)
        check(any(e[0] == "object:state-changed:checked" and e[3] == 1 for e in events),
              "the new state is announced", events)
    if "OK" in buttons:
        done, names = do_action(buttons["OK"], "Press")
        check(done, "OK offers Press", names)
        check(wait_until(lambda: clipfen_window("Clipfen Preferences") is None),
              "Press on OK closes the preferences")

    # --- The removal alert, now asked for: an alert with its message and
    # buttons; CANCEL through its action keeps the clipping.
    if clipping is not None:
        cx, cy, _ = center(clipping)
        xdotool("mousemove", cx, cy, "click", 3)
        message = "Removing. Are you sure ?"
        alert = wait_until(lambda: clipfen_window(message))
        if check(alert is not None, "the removal alert is on the bus, named by its message"):
            check(role(alert) == "alert", "it is an alert", role(alert))
            check(find(alert, "label", message) or find(alert, "static", message),
                  "it shows its message as a static text", [(role(a), a.name) for a in walk(alert)])
            alert_buttons = {b.name: b for b in find_all(alert, "push button")}
            check(set(alert_buttons) == {"CANCEL", "OK"}, "it has its two buttons",
                  list(alert_buttons))
            if "CANCEL" in alert_buttons:
                do_action(alert_buttons["CANCEL"], "Press")
                check(wait_until(lambda: clipfen_window(message) is None),
                      "Press on CANCEL answers the alert")
                check(wait_until(lambda: board.childCount == 1), "CANCEL keeps the clipping")


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
