#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Run once after changing it; the output is committed. All texts are bytes of
code page 437, non-ASCII bytes written as escapes.
"""
import os
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)


def field(text, width):
    data = text[:width]
    return data + b"\0" * (width - len(data))


def message(text, from_name=b"Hans Meier", subject=b"Test", orig_net=240, orig_node=1234,
            date=b"03 Jul 12  18:22:05", orig_zone=2):
    header = field(from_name, 36) + field(b"All", 36) + field(subject, 72) + field(date, 20)
    header += struct.pack("<hhhhhhhhhhhHh", 0, 100, orig_node, 0, orig_net, 240,
                          2, orig_zone, 0, 0, 0, 0x0100, 0)
    assert len(header) == 190
    return header + text


def echo(area, kludges, body):
    return b"AREA:" + area + b"\r" + b"".join(b"\x01" + k + b"\r" for k in kludges) + body


BODY = b"Hallo zusammen,\r\rwer kennt sich aus?\r\r--- GoldED\r * Origin: Meiers Box (2:240/1234)\r\0"

messages = {
    "retired-msgid": message(echo(b"OLD.TECHNIK", [b"MSGID: 2:240/1234 1a2b3c4d", b"PID: GoldED 3.0"], BODY)),
    "point-fmpt": message(echo(b"ALT.PLAUDER", [b"FMPT 7", b"PID: LoraBBS"], BODY)),
    "msgid-domain": message(echo(b"SOFTWARE.GER", [b"MSGID: 2:2400/77.3@fidonet 0badcafe",
                                                    b"REPLY: 2:240/1234 1a2b3c4d"], BODY), orig_net=2400, orig_node=77),
    "downlink": message(echo(b"TALK.GER", [b"MSGID: 2:240/5 00c0ffee"], BODY), orig_node=5),
    "downlink-point": message(echo(b"NODELIST.GER", [b"MSGID: 2:240/5.3 00c0ffee"], BODY), orig_node=5),
    "unknown-echo": message(echo(b"UNBEKANNT.ECHO", [b"MSGID: 2:240/42 12345678"], b"Nur ein Test.\r\0")),
    "netmail": message(b"\x01MSGID: 2:240/99 87654321\r\x01PID: FleetStreet\rEine Netmail.\r\0"),
    "lower-case-area": message(b"area:fidonews.ger\r\x01MSGID: 2:240/7 1\rKlein geschrieben.\r\0"),
    "blank-before-tag": message(b"AREA: TALK.GER\r\x01MSGID: 2:240/8 2\rMit Blank.\r\0"),
    "umlaut": message(b"AREA:kr\x81mel.ger\r\x01PID: X\rUmlaute: \x84\x94\x81.\r\0"),
    "short-tag-no-kludge": message(b"AREA:A\rKein Kludge hier.\r\0"),
    "area-no-cr": message(b"AREA:B"),
    "nul-before-area": message(b"Text\0AREA:C\r\x01MSGID: 2:240/9 3\r\0"),
    "long": message(echo(b"HARDWARE.GER", [b"MSGID: 2:240/10 4", b"PID: GoldED"],
                         b"Zeile mit Text.\r" * 120 + b"\0")),
    "kludges-beyond-chunk": message(b"AREA:X\r" + b"\x01PATH: 240/100\r" * 80 + b"Text\r\0"),
    "header-only": message(b""),
    "short": message(b"")[:60],
    "fmpt-and-msgid": message(echo(b"OLD.ECHO", [b"FMPT 07", b"MSGID: 2:240/11.2 5"], BODY)),
    # Crafted to write lines of their own into what the robot writes.
    "msgid-kludge": message(b"AREA:OLD.TECHNIK\r\x01MSGID: 2:1/1\r\x01FLAGS DIR@x 1234\r" + BODY, orig_node=5),
    "fmpt-line-feed": message(b"AREA:TALK.GER\r\x01FMPT 1\n31.12.2099 00:00:00 #TALK.GER @2:240/5\n"
                              b"+ 24.12.26 12:00:00 - Echo: X fuer 2:240/9 aufgeschaltet.\x1b]0;pwned\x07\r" + BODY),
    "name-date-kludge": message(echo(b"OLD.ECHO", [b"MSGID: 02:0240/05.0 1"], BODY),
                                from_name=b"Eve\r\x01FLAGS CRA", date=b"05 Jul 12\r\x01FLAGS CRA"),
}

configs = {
    "sample": open(os.path.join(root, "sample", "system", "kandu.CFG"), "rb").read(),
    "lower-case-indented": b"; comment\r\n  neuechos c:\\fido\\neu.txt\r\n\tbadverzeichnis c:\\fido\\bad\\\r\n"
                           b"netmaildir c:\\fido\\net\r\nmainaka 2:240/100\r\nwartezeit 14 Tage\r\n"
                           b"msganallen\r\nechoaendern nein\r\nnurinfo\r\n",
    "logs-and-downlinks": b"LOGFILE kandu.log\r\nLOGFILE \t\r\nLOGFILE\r\nDOWNLINK 2:240/5\r\n"
                          b"downlink 2:240/6.1\r\nDOWNLINK 2:240/5\r\nMSGPS Ciao  und  Tsch\x81ss\r\n",
    "areafix": b"AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho\r\nAREAFIX ohneblank\r\n"
               b"AREAFIX   req.txt    %s @ERSATZECHO\r\nNETMAILOUT c:\\out\r\n",
    "odd-lines": b"WARTEZEIT -3\rMAILFLAG kandu.flg\nWARTEZEIT 99999999999999999999\r\n"
                 b"MAINAKA " + b"2" * 1100 + b"\r\nNEUECHOS\tx\r\nNEUECHOS a.txt\x1a",
}

tables = {
    "sample": open(os.path.join(root, "sample", "system", "neuechos.txt"), "rb").read(),
    "edge-lines": b"ECHOAREA NEW.ECHO OLD.ECHO \"Das neue Echo\"\r\n"
                  b"ECHOAREA NEW.ECHO OLD.ECHO\r\n"
                  b"echoarea new.echo old.echo \r\n"
                  b" ECHOAREA SKIP.ME OLD.ECHO \"vorne ein Blank\"\r\n"
                  b"ECHOAREA SECOND OLD.ECHO \"zweiter Treffer\" danach  \r\n"
                  b"ECHOAREA\tTAB OLD.ECHO \r\n"
                  b"ECHOAREA KURZ A B C \r\n",
    "umlauts-and-tabs": b"ECHOAREA M\x9aLL.GER KR\x9aMEL.GER\tTAB.GER \"Umlaute\"\r\n"
                        b"ECHOAREA    VIELE.BLANKS   OLD.ECHO   \"  Beschreibung  \"   \r\n\x1a",
    "long-line": b"ECHOAREA LANG " + b"OLD.ECHO " * 130 + b"\"Ende\"\r\nECHOAREA  \r\nECHOAREA X\r\n",
}

notice_lists = {
    "recent-and-old": b"\x0e" + b"05.07.2012 10:00:00 #OLD.ECHO @2:240/5\r\n"
                      b"19.07.2012 11:00:00 #TALK.GER @2:240/1234\r\n"
                      b"20.07.2012 09:00:00 #OLD.TECHNIK @2:2400/77.3\r\n",
    "expired-first": b"\x07" + b"01.03.2012 10:00:00 #OLD.ECHO @2:240/5.3\r\n"
                     b"  18.07.2012 08:00:00 #old.echo @2:240/5\r\n\r\n"
                     b"15.07.2012 12:00:00 #A @2:240/6",
    "blank-first": b"\x00" + b"\r\n01.01.2000 00:00:00 #OLD.ECHO @2:240/5\r\n",
    "odd-lines": b"\xe5" + b"05.07.12 10:00:00 #OLD.ECHO @2:240/5\r\n"
                 b"no date at all\r\n#E@CHO @2:240/7\r\n"
                 b"06.07.2012 " + b"x" * 1100 + b" #LONG @2:240/8\r\n\x1a",
    "no-list": b"\x0e",
}

tosser_nodes = (b'NODE 2:240/1.0 "" ""\nNODE 2:240/5.0 "" ""\nNODE 2:240/7.0 "" ""\nNODE 2:240/7.3 "" ""\n'
                b'NODE 2:240/9.0 "" ""\nNODE 3:241/7 "ZIP" "geheim" PASSIVE\n')
tosser_configs = {
    "sample": open(os.path.join(root, "doc", "examples", "crashmail.prefs"), "rb").read(),
    "processor-areas": tosser_nodes + b'NETMAIL "NETMAIL" 2:240/100.0 MSG "/fido/netmail"\n'
                       b'AREA "TECHNIK.GER" 2:240/100.0 MSG "/fido/technik"\nEXPORT %2:240/1.0 9 7 .3\n'
                       b'BANNED 2:240/9.0\nAREA "PLAUDER.GER" 2:240/100.0 MSG "/fido/plauder"\n'
                       b'AREA "FIDO.GER" 2:240/100.0\nEXPORT %2:240/1.0\nDEFREADONLY\n'
                       b'AREA "HARDWARE.GER" 2:240/100.0\nEXPORT %2:240/5.0\nUNCONFIRMED\n'
                       b'AREA "TECHNIK.GER X" 2:240/100.0\nEXPORT %2:240/1.0\t \n',
    "quotes-and-escapes": tosser_nodes.replace(b"\n", b"\r\n") +
                          b'; comment\r\n  ;export 2:240/99\r\n";" EXPORT 1\r\n"" x\r\n'
                          b'area "A\\"B C" 2:240/100.0\r\nExPoRt "%2:240/1" @.0 \\!7 240/5\r\n'
                          b'AREA C\\ D 2:240/100.0\nexport 3:241/7 :240/65541 "" /7.3\n'
                          b'AREA "unterminated 2:240/100.0\nEXPORT 2:240/1"\r\r\n',
    "faults": tosser_nodes + b'EXPORT 2:240/1\nUNCONFIRMED\nAREA A\nEXPORT 2:240/1 5x\n'
              b'NETMAIL N 2:240/100.0\nEXPORT 2:240/1\nAREA B 2:240/100.0\nBANNED 2:240/1 5\n'
              b'EXPORT 2:240/1.0.0\nNODE\nNODE 2:240/8\nAREA C 2:240/100.0\nEXPORT 2:240/1\0 9\n'
              b'AREA ' + b"T" * 90 + b' 2:240/100.0',
    # crashmail reads 3999 bytes at a time: a line that fits a read with its
    # CR LF, one whose LF the read leaves behind its CR, and one that a read cuts.
    "long-line": tosser_nodes + b'AREA A 2:240/100.0\nEXPORT 2:240/1' + b" 1" * 1991 + b"\r\n"
                 b'AREA C 2:240/100.0\n',
    "cut-line": tosser_nodes + b'AREA A 2:240/100.0\nEXPORT 2:240/1' + b" 1" * 1992 + b"\r\n"
                b'AREA C 2:240/100.0\n',
    "split-line": tosser_nodes + b'AREA B 2:240/100.0\nEXPORT 2:240/1' + b" 5" * 2000 + b"\n"
                  b'AREA C 2:240/100.0\nEXPORT 2:240/7\n',
}

targets = {
    "process_message_fuzzer": messages,
    "config_fuzzer": configs,
    "echo_table_fuzzer": tables,
    "notice_list_fuzzer": notice_lists,
    "tosser_config_fuzzer": tosser_configs,
}

for target, seeds in targets.items():
    directory = os.path.join(here, "corpus", target)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)

# The sample system's own messages are realistic seeds too.
bad = os.path.join(root, "sample", "system", "bad")
for name in sorted(os.listdir(bad)):
    shutil.copy(os.path.join(bad, name), os.path.join(here, "corpus", "process_message_fuzzer", "sample-" + name))
