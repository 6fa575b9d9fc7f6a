#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: writes ../script.txt from the text below, wrapped for editing.

Newlines in script.txt are ignored by the builder, so every wrapped line keeps
its trailing space.  The text must be 880..900 bytes; the allowed characters
are letters, digits, space and  ! ' ( ) * + , - . : ?
"""
import os
import string

TEXT = (
    "      Hello out there, and welcome to GLIMMERQUAY, pack number seven "
    "from the Quillmoth Crew!  Grab a warm drink and let the city "
    "hum for a while...    Inside this pack: eleven fresh tools, four little games"
    ", a bundle of tunes for late nights and a new paint program with "
    "256 colours at your fingertips.  All of it was tested on real old iron - "
    "if it runs there, it runs anywhere.    Credits for this little show: "
    "picture and font by Mothwick, code by Tinlamp, tunes by Gullnote, words "
    "by the whole crew over too much tea.    Greetings fly out to everyone "
    "who still keeps a spare disk drive in a drawer, to the night owls of the "
    "Tidewire board, and to all late-night coders: keep those pixels "
    "glowing!    Want to join us? Leave a note on our board - we need "
    "artists, musicians and testers.    Press ESC to leave... or just keep "
    "watching the lights on the water.    See you in pack eight!  "
)

ALLOWED = set(string.ascii_letters + string.digits + " !'()*+,-.:?")


def main():
    bad = sorted(set(TEXT) - ALLOWED)
    assert not bad, bad
    n = len(TEXT.encode("ascii"))
    print("text bytes:", n)
    assert 880 <= n <= 900, n
    lines, cur = [], ""
    for word in TEXT.split(" "):
        piece = word + " "
        if len(cur) + len(piece) > 72 and cur.strip():
            lines.append(cur)
            cur = ""
        cur += piece
    cur = cur[:-1]  # the split added one space too many at the very end
    lines.append(cur)
    assert "".join(lines) == TEXT
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "script.txt"), "w") as f:
        for line in lines:
            f.write(line + "\n")
        f.write("{restart}{byte 0x1A}\n")


main()
