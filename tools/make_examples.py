#!/usr/bin/env python3
"""Writes the example files of examples/: REPEATER.CFG, a small repeater
set-up with three modes filled in, and OPTIONS.DEF.

Run from anywhere:  python3 tools/make_examples.py
"""
import os
import struct

MODES, COMBINATIONS, LINES, PORTS = 8, 4, 16, 4
MAIN, MIXED, MUTE, OFF = 0, 4, 6, 7


def active_ports(line):
    """The ports whose COR is active on a line (bit 3 = port 0 ... bit 0 = port 3)."""
    return [p for p in range(PORTS) if line & (8 >> p)]


def source(active, combination):
    """Voted: the lowest-numbered active port wins; Mixed: two or more mix."""
    mixed = combination & 1
    if mixed and len(active) > 1:
        return MIXED
    return active[0]


def repeater_with_links(combination, line):
    """Mode 0: the main port repeats everything. Hub linking: every link port
    follows the main port's audio, but a link never gets its own audio back.
    Chain linking: the link ports carry only what the main port receives."""
    active = active_ports(line)
    if not active:
        return [OFF] * PORTS
    src = source(active, combination)
    out = [src]
    chain = combination & 2
    for p in range(1, PORTS):
        if chain:
            out.append(MAIN if MAIN in active else OFF)
        elif src == p:
            out.append(OFF)
        else:
            out.append(src)
    return out


def main_port_alone(combination, line):
    """Mode 1: the links are cut off; the main port repeats only itself."""
    active = active_ports(line)
    out = [OFF] * PORTS
    if MAIN in active:
        out[0] = MAIN
    return out


def links_only(combination, line):
    """Mode 2: the main port is off; the link ports talk to each other."""
    active = [p for p in active_ports(line) if p != MAIN]
    out = [OFF] * PORTS
    if not active:
        return out
    src = source(active, combination)
    for p in range(1, PORTS):
        out[p] = OFF if src == p else src
    return out


MODE_RULES = {0: repeater_with_links, 1: main_port_alone, 2: links_only}


def configuration_bytes():
    words = []
    for mode in range(MODES):
        rule = MODE_RULES.get(mode)
        for combination in range(COMBINATIONS):
            for line in range(LINES):
                codes = rule(combination, line) if rule else [OFF] * PORTS
                assert len(codes) == PORTS and all(0 <= c <= 7 for c in codes)
                words.extend(codes)
    data = struct.pack("<%dh" % len(words), *words)
    assert len(data) == 4096
    return data


def options_bytes():
    # PTT levels of ports 0..3 (0 = Low, 1 = High), linking Hub, audio Voted.
    return struct.pack("<6h", 0, 1, 1, 0, 0, 0)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(os.path.dirname(here), "examples")
    os.makedirs(out, exist_ok=True)
    for name, data in (("REPEATER.CFG", configuration_bytes()),
                       ("OPTIONS.DEF", options_bytes())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("wrote examples/%s (%d bytes)" % (name, len(data)))


if __name__ == "__main__":
    main()
