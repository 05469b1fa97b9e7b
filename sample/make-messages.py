#!/usr/bin/env python3
"""Writes the sample system's stored messages (run once; the output is committed)."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))


def field(text, width):
    data = text.encode("cp437")[:width]
    return data + b"\0" * (width - len(data))


def message(from_name, to_name, subject, date, orig_net, orig_node, text, dest_net=240, dest_node=100):
    header = field(from_name, 36) + field(to_name, 36) + field(subject, 72) + field(date, 20)
    header += struct.pack("<hhhhhhhhhhhHh", 0, dest_node, orig_node, 0, orig_net, dest_net,
                          2, 2, 0, 0, 0, 0x0100, 0)
    assert len(header) == 190
    return header + text.encode("cp437") + b"\0"


def echo(area, kludges, body, delivered_by="2:240/1.0"):
    """As the tosser stores echomail of an unknown echo: its lines behind the area line."""
    block = ("PKTORIG:" + delivered_by + "\rPKTDEST:2:240/100.0\r"
             "ERROR:Unknown area (auto-added but not confirmed)\r")
    return "AREA:" + area + "\r" + block + "".join("\x01" + k + "\r" for k in kludges) + body


bad = os.path.join(here, "system", "bad")
netmail = os.path.join(here, "system", "netmail")
files = {
    os.path.join(bad, "1.msg"): message(
        "Hans Meier", "All", "Neue Grafikkarte", "03 Jul 12  18:22:05", 240, 1234,
        echo("OLD.TECHNIK", ["MSGID: 2:240/1234 1a2b3c4d", "PID: GoldED 3.0"],
             "Hallo zusammen,\r\rwer kennt sich mit der neuen Karte aus?\r\rGruss Hans\r\r--- GoldED\r * Origin: Meiers Box (2:240/1234)\r")),
    os.path.join(bad, "2.msg"): message(
        "Erika Punkt", "Hans Meier", "Re: Neue Grafikkarte", "04 Jul 12  09:10:00", 240, 1234,
        echo("ALT.PLAUDER", ["FMPT 7", "PID: LoraBBS"],
             "Hallo Hans,\r\rich plaudere hier einfach weiter.\r\r--- LoraBBS\r * Origin: Erikas Punkt (2:240/1234.7)\r")),
    os.path.join(bad, "3.msg"): message(
        "Fritz Domain", "All", "Frage", "05 Jul 12  21:00:42", 2400, 77,
        echo("SOFTWARE.GER", ["MSGID: 2:2400/77.3@fidonet 0badcafe", "REPLY: 2:240/1234 1a2b3c4d"],
             "Moin,\r\rkennt jemand ein gutes Terminalprogramm?\r\r--- timEd\r * Origin: Fritz (2:2400/77.3)\r")),
    os.path.join(bad, "4.msg"): message(
        "Dora Downlink", "All", "Treffen", "06 Jul 12  12:00:00", 240, 5,
        echo("TALK.GER", ["MSGID: 2:240/5 00c0ffee"],
             "Hallo,\r\rwann ist das naechste Treffen?\r\r--- Squish\r * Origin: Doras Box (2:240/5)\r",
             delivered_by="2:240/5.0")),
    os.path.join(bad, "5.msg"): message(
        "Uwe Unbekannt", "All", "Test", "06 Jul 12  13:13:13", 240, 42,
        echo("UNBEKANNT.ECHO", ["MSGID: 2:240/42 12345678"],
             "Nur ein Test in einem Echo, das keiner kennt.\r")),
    os.path.join(bad, "6.msg"): message(
        "Nora Netmail", "Sysop", "Irrlaeufer", "07 Jul 12  08:00:00", 240, 99,
        "\x01MSGID: 2:240/99 87654321\r\x01PID: FleetStreet\rEine Netmail ohne AREA-Zeile.\r"),
    os.path.join(netmail, "1.msg"): message(
        "Sysop", "Hans Meier", "Willkommen", "01 Jul 12  10:00:00", 240, 100,
        "\x01INTL 2:240/1234 2:240/100\r\x01MSGID: 2:240/100 00000001\rWillkommen im Netz!\r",
        dest_net=240, dest_node=1234),
}
for path, data in files.items():
    with open(path, "wb") as out:
        out.write(data)
print("wrote", len(files), "messages", file=sys.stderr)
