#!/usr/bin/python3
"""Reads and works one program's elements over the accessibility bus, as a
screen reader does (the at-spi2 client library through pyatspi).

  atspi_probe.py dump PID              every element of the program, one JSON object a line
  atspi_probe.py do PID PATH ACTION    does the named action of the element at PATH
  atspi_probe.py set PID PATH VALUE    sets the element's value through its Value interface
  atspi_probe.py follow PID            follows the focus as a screen reader does, for
                                       pop-up menus, which are no child of their
                                       application: lines on standard input ("dump",
                                       "do PATH ACTION") work on the menu that last had
                                       the focus, from its topmost menu; "dump NAME" first
                                       waits until the focus has reached an item named
                                       NAME; each answer ends with a line "END" (or "ERR why")
  atspi_probe.py listen PID            the events a screen reader speaks from (focus, name,
                                       description, state and value changes) of the
                                       program's elements, one JSON object a line, after
                                       a line "LISTENING"

PATH is the element's place from the application: child indices joined by "/".
Exits 2 when the program is not on the bus, 3 when PATH or ACTION is not there.
"""
import json
import sys

import pyatspi
from gi.repository import Atspi

# How long "dump NAME" waits for the focus to reach NAME.
FOCUS_WAIT_MS = 15000


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def element_at(app, path):
    node = app
    for index in [int(i) for i in path.split("/") if i != ""]:
        node = node.getChildAtIndex(index)
        if node is None:
            return None
    return node


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


# The roles whose text a screen reader speaks: a spin button's for its value,
# a field's as what it holds.
TEXT_ROLES = ("spin button", "text", "password text", "entry")


def text_of(node):
    """What a spin button or a field gives as its text, as a screen reader reads it."""
    if node.getRoleName() not in TEXT_ROLES:
        return None
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def line_of(node):
    """A field's line at its caret, as a screen reader speaks it as the field takes
    the focus: Orca 43 takes the line at the caret (at the last character when
    the caret is at the end), gathers the runs of its text attributes over the
    whole text into one while their language stays the same, and speaks what of
    the line lies in them."""
    if node.getRoleName() not in TEXT_ROLES[1:]:
        return None
    try:
        text = node.queryText()
        count = text.characterCount
        if count == 0:
            return ""
        line, start, end = text.getTextAtOffset(min(max(0, text.caretOffset), count - 1),
                                                pyatspi.TEXT_BOUNDARY_LINE_START)
        runs, offset = [], 0
        while offset < count:
            attributes, run_start, run_end = text.getAttributeRun(offset, False)
            language = dict(a.split(":", 1) for a in attributes).get("language", "")
            if runs and runs[-1][2] == language:
                runs[-1] = (runs[-1][0], run_end, language)
            else:
                runs.append((max(run_start, offset), run_end, language))
            offset = max(run_end, offset + 1)
        spoken = ""
        for run_start, run_end, _ in runs:
            if start >= run_end:
                continue
            if end <= run_start:
                break
            spoken += text.getText(max(start, run_start), min(end, run_end))
    except NotImplementedError:
        return None
    return spoken


def ancestors_of(node):
    """Role and name of each element above, nearest first, as a screen reader
    reads the dialogs round the focus."""
    out = []
    up = node.parent
    while up is not None and len(out) < 64:
        try:
            out.append({"role": up.getRoleName(), "name": up.name or "", "description": up.description or ""})
            up = up.parent
        except Exception:
            break
    return out


def index_of(node):
    """Where its parent counts it: Orca drops a focus on an element at -1."""
    try:
        return node.getIndexInParent()
    except Exception:
        return -1


def describe(node, path):
    states = node.getState().getStates()
    return {
        "path": path,
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": sorted(s.value_nick for s in states),
        "actions": actions_of(node),
        "value": value_of(node),
        "text": text_of(node),
        "line": line_of(node),
        "children": node.childCount,
        "index": index_of(node),
    }


def dump(app):
    pending = [(app, "")]
    while pending:
        node, path = pending.pop(0)
        if node is None:
            continue
        print(json.dumps(describe(node, path)), flush=True)
        for i in range(node.childCount):
            pending.append((node.getChildAtIndex(i), (path + "/" if path else "") + str(i)))


def menu_of(node):
    """The topmost menu above a focused element, or None."""
    top = None
    while node is not None:
        try:
            role = node.getRoleName()
            parent = node.parent
        except Exception:
            return top
        if role in ("menu", "popup menu"):
            top = node
        elif top is not None and role not in ("menu item", "check menu item", "radio menu item"):
            return top
        node = parent
    return top


def follow(pid):
    from gi.repository import GLib

    # The menu and the names the focus has reached since the last answer.
    state = {"menu": None, "seen": set(), "waiting": None}

    def focused(event):
        try:
            if event.detail1 != 1 or event.source.get_process_id() != pid:
                return
            menu = menu_of(event.source)
            name = event.source.name or ""
        except Exception:
            return
        if menu is None:
            return
        state["menu"] = menu
        state["seen"].add(name)
        waiting = state["waiting"]
        if waiting is not None and waiting["name"] == name:
            # Taken before reading: the reads let further events in, and a
            # second focus on the same item must not answer twice.
            state["waiting"] = None
            GLib.source_remove(waiting["timer"])
            try:
                text = answer(waiting["line"])
            except Exception as error:
                text = "ERR %s" % error
            reply(text)

    def reply(text):
        state["seen"] = set()
        print(text, flush=True)

    def timed_out():
        waiting = state["waiting"]
        state["waiting"] = None
        if waiting is not None:
            reply("ERR the focus never reached \"%s\"" % waiting["name"])
        return False

    def answer(line):
        words = line.split(" ", 2)
        root = state["menu"]
        if root is None:
            return "ERR no menu has had the focus"
        if words[0] == "dump":
            pending = [(root, "")]
            while pending:
                node, path = pending.pop(0)
                if node is None:
                    continue
                described = describe(node, path)
                print(json.dumps(described), flush=True)
                # A closed submenu and what is in it are not read.
                if "showing" not in described["states"]:
                    continue
                for i in range(node.childCount):
                    pending.append((node.getChildAtIndex(i), (path + "/" if path else "") + str(i)))
            return "END"
        if words[0] == "do" and len(words) == 3:
            node = element_at(root, words[1])
            if node is None:
                return "ERR no element at " + words[1]
            names = actions_of(node)
            if words[2] not in names:
                return "ERR no action %s, only %s" % (words[2], names)
            node.queryAction().doAction(names.index(words[2]))
            return "END"
        return "ERR unknown command " + line

    def command(channel, condition):
        line = sys.stdin.readline()
        if not line:
            pyatspi.Registry.stop()
            return False
        line = line.strip()
        try:
            words = line.split(" ", 1)
            # A dump that names the focused item waits for the focus to get
            # there (its menu has been shown by then), as a screen reader
            # reads a menu once the focus reaches it.
            if words[0] == "dump" and len(words) == 2 and words[1] not in state["seen"]:
                state["waiting"] = {"name": words[1], "line": "dump",
                                    "timer": GLib.timeout_add(FOCUS_WAIT_MS, timed_out)}
                return True
            text = answer(line)
        except Exception as error:
            text = "ERR %s" % error
        reply(text)
        return True

    # Read what the program says now: a client that follows events caches
    # what it read, and a menu opened or rebuilt since would read as it was.
    app = application(pid)
    if app is None:
        print("no application with process %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    app.set_cache_mask(Atspi.Cache.NONE)
    pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
    # As in listen: one read after the listener is known, or a focus the
    # program raises before it has heard of the listener is never sent.
    app.childCount
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
    print("LISTENING", flush=True)
    pyatspi.Registry.start()
    return 0


# The events a screen reader speaks from.
SPOKEN_EVENTS = ["object:state-changed", "object:property-change:accessible-name",
                 "object:property-change:accessible-description",
                 "object:property-change:accessible-value", "object:value-changed"]


def listen(pid):
    def heard(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            data = event.any_data
            line = describe(source, "")
            del line["path"]
            line.update({"event": event.type, "detail1": event.detail1,
                         "data": data if isinstance(data, (str, int, float)) else repr(data)})
            if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
                line["ancestors"] = ancestors_of(source)
        except Exception as error:
            # An element gone since (a control said again is a new element) is no loss.
            if "No such object path" not in str(error):
                print("an event of %s could not be read: %s" % (event.type, error), file=sys.stderr, flush=True)
            return
        print(json.dumps(line), flush=True)

    app = application(pid)
    if app is None:
        print("no application with process %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    app.set_cache_mask(Atspi.Cache.NONE)
    for kind in SPOKEN_EVENTS:
        pyatspi.Registry.registerEventListener(heard, kind)
    # One read of the program after the listeners are known: the registry
    # tells the program of them before it answers, so no event after this
    # line is held back by the program.
    app.childCount
    print("LISTENING", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    command, pid = argv[1], int(argv[2])
    # A loaded machine's program answers slowly: past the library's default
    # 0.8 s a read fails, and an event read that way would be lost unsaid.
    Atspi.set_timeout(10000, 30000)
    if command == "follow":
        return follow(pid)
    if command == "listen":
        return listen(pid)
    app = application(pid)
    if app is None:
        print("no application with process %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    if command == "dump":
        dump(app)
        return 0
    node = element_at(app, argv[3])
    if node is None:
        print("no element at %s" % argv[3], file=sys.stderr)
        return 3
    if command == "do":
        names = actions_of(node)
        if argv[4] not in names:
            print("no action %s, only %s" % (argv[4], names), file=sys.stderr)
            return 3
        node.queryAction().doAction(names.index(argv[4]))
        return 0
    if command == "set":
        node.queryValue().currentValue = float(argv[4])
        return 0
    print("unknown command " + command, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
