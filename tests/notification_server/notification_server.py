#!/usr/bin/python3
"""A stand-in desktop notification service for tests.

Run it on a private session bus (dbus-run-session -- notification_server.py
...). It owns org.freedesktop.Notifications, appends every Notify call as a
JSON line to the record file, prints one JSON line with the bus address once
it is ready, and ends when its standard input closes or after --lifetime
seconds.
"""
import argparse
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'
PATH = '/org/freedesktop/Notifications'


class Service(dbus.service.Object):
    def __init__(self, bus, record, markup):
        super().__init__(bus, PATH)
        self.record = record
        self.markup = markup
        self.next_id = 1

    @dbus.service.method(NAME, in_signature='', out_signature='as')
    def GetCapabilities(self):
        return ['body', 'body-markup'] if self.markup else ['body']

    @dbus.service.method(NAME, in_signature='', out_signature='ssss')
    def GetServerInformation(self):
        return ('test', 'Stowline tests', '1', '1.2')

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        entry = {
            'app_name': str(app_name), 'replaces_id': int(replaces_id),
            'app_icon': str(app_icon), 'summary': str(summary), 'body': str(body),
            'actions': [str(a) for a in actions],
            'hints': {str(k): str(v) for k, v in hints.items()},
            'timeout': int(timeout),
        }
        with open(self.record, 'a', encoding='utf-8') as f:
            f.write(json.dumps(entry) + '\n')
        self.next_id += 1
        return self.next_id - 1

    @dbus.service.method(NAME, in_signature='u', out_signature='')
    def CloseNotification(self, notification_id):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--record', required=True)
    parser.add_argument('--markup', action='store_true')
    parser.add_argument('--lifetime', type=int, default=300)
    parser.add_argument('--no-service', action='store_true',
                        help='keep the bus only, without the notification service')
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = None if args.no_service else dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = None if args.no_service else Service(bus, args.record, args.markup)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN | GLib.IO_ERR,
                      lambda *_: (loop.quit(), False)[1])
    GLib.timeout_add_seconds(args.lifetime, lambda: (loop.quit(), False)[1])
    print(json.dumps({'address': os.environ['DBUS_SESSION_BUS_ADDRESS']}), flush=True)
    loop.run()
    del service, name


if __name__ == '__main__':
    main()
