#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes sample_pass.txt: a receiver's log of one 15-minute pass of TESKA-5.

SYST frames every 60 s of mission time, two MEMS frames between them, and the
receiver's own noise lines around them; CR LF line ends. The values are those
of a healthy satellite. Deterministic: running it again gives the same file.
"""
import math
import random

rng = random.Random(20261213)
start_mission = 52380          # seconds since deployment at acquisition of signal
start_clock = 9 * 3600 + 41 * 60 + 5
lines = []


def clock(offset):
    t = start_clock + offset
    return "2026-12-13 %02d:%02d:%06.3f UTC" % (t // 3600, t // 60 % 60, t % 60 + rng.random() * 0.9)


def hex16(value):
    return "%04X" % (int(round(value)) & 0xFFFF)


def syst(t, n):
    phase = n / 15.0
    fields = [str(t), str(40 + n // 4), str(17 + n // 4), "60", "0"]
    for sensor in range(6):
        temperature = 23.5 + 3.0 * math.sin(phase * math.pi + sensor) + rng.uniform(-0.3, 0.3)
        light = max(0, int(2900 * math.sin(phase * math.pi + sensor * 1.1) + rng.uniform(-40, 40)))
        fields += [hex16(temperature * 256), hex16(light)]
    fields.append("0")
    battery = 7.62 + 0.25 * phase + rng.uniform(-0.02, 0.02)      # V
    bus = 3.30 + rng.uniform(-0.01, 0.01)                          # V
    current = 160 + 40 * math.sin(phase * math.pi) + rng.uniform(-5, 5)  # mA
    fields += [hex16(battery * 4094 / 25), hex16(bus * 4094 / 5), hex16(current * 4094 / 500)]
    return "SYST " + " ".join(fields)


def mems(t):
    gyro = [rng.gauss(0.6, 0.05), rng.gauss(-1.2, 0.05), rng.gauss(0.1, 0.05)]
    values = [t] + gyro + [rng.uniform(24.0, 25.5) for _ in range(3)]
    values += [rng.uniform(2.45, 2.55) for _ in range(3)]
    values += [g + rng.uniform(-0.05, 0.05) for g in gyro]
    values += [rng.uniform(23.5, 25.0) for _ in range(3)] + [2.50]
    values += [21.4 + rng.uniform(-1, 1), -33.2 + rng.uniform(-1, 1), 12.8 + rng.uniform(-1, 1)]
    return "MEMS " + str(t) + " " + " ".join("%.2f" % v for v in values[1:])


def noise(offset, elevation):
    rssi = -118 + elevation * 0.35 + rng.uniform(-1.5, 1.5)
    doppler = 9.8 * math.cos(offset / 900 * math.pi)
    return rng.choice([
        "%s RX 437.525 MHz RSSI %.1f dBm SNR %.1f dB CRC OK" % (clock(offset), rssi, rssi + 124),
        "%s Doppler %+.3f kHz, AFC locked" % (clock(offset), doppler),
        "%s Tracking el %.1f az %.1f" % (clock(offset), elevation, 201.7 - offset / 9.0),
    ])


lines.append("# Ground station receiver log, pass 2026-12-13 morning, callsign decoder 1200 Bd")
lines.append("%s AOS TESKA-5 el 0.0 az 201.7" % clock(0))
for minute in range(15):
    for third in range(3):
        offset = minute * 60 + third * 20
        elevation = 38.0 * math.sin(offset / 900.0 * math.pi)
        lines.append(noise(offset, elevation))
        frame = syst(start_mission + offset, minute) if third == 0 else mems(start_mission + offset)
        lines.append("%s DATA %s" % (clock(offset + 1), frame))
        lines.append(noise(offset + 2, elevation))
lines.append("%s LOS TESKA-5 el 0.0 az 101.7" % clock(900))

with open("sample_pass.txt", "w", newline="") as out:
    out.write("".join(line + "\r\n" for line in lines))
