#!/usr/bin/python3
# A stand-in for a screen reader: it asks the accessibility bus for the events a screen
# reader follows (values, names, texts, states of every application), so that the window
# has to send them, and counts them. On SIGTERM it prints how many came and ends.
import signal
import sys

import pyatspi
from gi.repository import GLib

EVENTS = [
    "object:property-change:accessible-value",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:text-changed",
    "object:state-changed",
    "object:children-changed",
    "object:visible-data-changed",
    "focus:",
    "window",
]

count = 0


def on_event(_event):
    global count
    count += 1


def stop():
    print(f"eventos={count}", flush=True)
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


for event in EVENTS:
    pyatspi.Registry.registerEventListener(on_event, event)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
print("escuchando", flush=True)
pyatspi.Registry.start()
sys.exit(0)
