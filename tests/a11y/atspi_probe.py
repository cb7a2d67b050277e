#!/usr/bin/python3
"""What a screen reader sees of one process, read through AT-SPI as a screen reader reads it.

    atspi_probe.py tree PID     the process's whole accessible tree as one JSON document
    atspi_probe.py listen PID   one JSON line per event the process raises, after a line "ready"

Run it on the private accessibility bus of scripts/with-atspi-session, never on a user's own. The process asked
about must keep answering while this reads it: the test that starts it waits without blocking its event loop.
"""
import json
import sys

import pyatspi
from gi.repository import Atspi, GLib

# Far above what a test's screens hold; a tree this large means the walk went somewhere it should not.
MAX_NODES = 20000


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def describe(acc):
    entry = {
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "description": acc.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in acc.getState().getStates()),
    }
    try:
        attributes = acc.get_attributes() or {}
        if attributes:
            entry["attributes"] = dict(attributes)
    except GLib.Error:
        pass
    relations = {}
    for relation in acc.getRelationSet():
        kind = pyatspi.relationToString(relation.getRelationType())
        relations[kind] = [relation.getTarget(i).name or "" for i in range(relation.getNTargets())]
    if relations:
        entry["relations"] = relations
    # The parent the object names itself, which a screen reader climbs for the context it speaks: it must be the one
    # the walk came down from.
    parent = acc.parent
    if parent is not None:
        entry["parent"] = {"role": parent.getRoleName(), "name": parent.name or ""}
    interfaces = acc.get_interfaces()
    if "Value" in interfaces:
        entry["value"] = {
            "current": Atspi.Value.get_current_value(acc),
            "minimum": Atspi.Value.get_minimum_value(acc),
            "maximum": Atspi.Value.get_maximum_value(acc),
            "text": Atspi.Value.get_text(acc) or "",
        }
    if "EditableText" in interfaces:
        entry["text"] = Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc)) or ""
    if "Component" in interfaces:
        r = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
        entry["extents"] = [r.x, r.y, r.width, r.height]
    return entry


def walk(acc, counter):
    counter[0] += 1
    if counter[0] > MAX_NODES:
        raise RuntimeError("more than %d accessible objects" % MAX_NODES)
    entry = describe(acc)
    children = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            children.append(walk(child, counter))
    if children:
        entry["children"] = children
    return entry


def tree(pid):
    app = application(pid)
    if app is None:
        print("no accessible application with process id %d" % pid, file=sys.stderr)
        return 3
    json.dump(walk(app, [0]), sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


def listen(pid):
    def on_event(event):
        source = event.source
        try:
            if source is None or source.get_process_id() != pid:
                return
            entry = {
                "type": event.type,
                "detail1": event.detail1,
                "detail2": event.detail2,
                "role": source.getRoleName(),
                "name": source.name or "",
                "description": source.description or "",
            }
            if isinstance(event.any_data, str):
                entry["data"] = event.any_data
        except GLib.Error:
            return
        print(json.dumps(entry, ensure_ascii=False), flush=True)

    for kind in ("object:state-changed", "object:property-change", "object:announcement", "object:text-changed",
                 "object:children-changed", "object:value-changed", "window:create", "window:activate", "focus:"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    # Registered before the line, so the test acts only once nothing it causes can be missed.
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) != 3 or argv[1] not in ("tree", "listen"):
        print(__doc__, file=sys.stderr)
        return 2
    pid = int(argv[2])
    return tree(pid) if argv[1] == "tree" else listen(pid)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
