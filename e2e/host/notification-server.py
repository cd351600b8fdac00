#!/usr/bin/env python3
"""A notification server for the host's smoke tests.

It owns org.freedesktop.Notifications on the session bus, answers like a desktop's server,
and writes one JSON line per call to the file it is given. Like real servers it sends
ActionInvoked and NotificationClosed only to the connection that showed the notification.
Tests click a notification through its own method, org.jabberden.Smoke.Click(id).
"""
import json
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
SMOKE = "org.jabberden.Smoke"


class Server(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, PATH)
        self.bus = bus
        self.record = record
        self.next_id = 1
        self.owners = {}  # notification id -> the connection that showed it

    def note(self, entry):
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def signal_to(self, destination, member, signature, *args):
        msg = dbus.lowlevel.SignalMessage(PATH, NAME, member)
        msg.set_destination(destination)
        msg.append(*args, signature=signature)
        self.bus.send_message(msg)

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("smoke", "jabberden", "1", "1.2")

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body", "body-markup"]

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         sender_keyword="sender")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout,
               sender=None):
        nid = self.next_id
        self.next_id += 1
        self.owners[nid] = sender
        self.note({"call": "Notify", "id": nid, "app": str(app_name), "summary": str(summary),
                   "body": str(body), "actions": [str(a) for a in actions], "sender": sender})
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.note({"call": "CloseNotification", "id": int(nid)})
        owner = self.owners.pop(int(nid), None)
        if owner is not None:
            self.signal_to(owner, "NotificationClosed", "uu", dbus.UInt32(nid), dbus.UInt32(3))

    @dbus.service.method(SMOKE, in_signature="u", out_signature="b")
    def Click(self, nid):
        owner = self.owners.get(int(nid))
        if owner is None:
            return False
        self.signal_to(owner, "ActionInvoked", "us", dbus.UInt32(nid), "default")
        return True


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, sys.argv[1])
    bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    server.note({"call": "ready"})
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
