"""Fixtures of the module's tests: game directories written here with struct, from the file
layouts alone, and the layouts' own decoders, against which the module's records are judged.

CTest runs the tests with PYTHONPATH at the module of the build, ZARN_BINARY naming the command
of the same build and ZARN_FROZEN_CLOCK its clock shim.
"""

import os
import random
import struct

import pytest

PLANET_SIZE = 85
SHIP_SIZE = 107
COUNT = 500

# pdata.hst: word0, number, fc, word7, word9, word11, the cargo's amounts 0, 2, 3, 4, 6, 5, 1, the
# resources' 0, 2, 3, 4, resources2's in 16 bits, word65, word67, short69, short71, word73,
# long75, word79, 100 - word81, word83.
PLANET = struct.Struct("<HH3sHHH7i4i4HHHhhHiHHH")
# ship.hst: word0, owner, fc, word7, short9, short11, fifteen words from word13 to word41, the
# cargo's amount6, the name, its amounts 0, 2, 3, 4, 5, cargo2's 0, 2, 3, 4, 6, 5, word87,
# cargo3's, word101, word103, the cargo's amount1; every amount 16 bits.
SHIP = struct.Struct("<HH3sHhh15HH20s5H6HH6HHHH")
assert PLANET.size == PLANET_SIZE and SHIP.size == SHIP_SIZE

SHIP_WORDS = ["word13", "word15", "engineType", "hullType", "beamType", "beamCount", "word25",
              "torpedoType", "word29", "launcherCount", "word33", "word35", "word37", "word39",
              "word41"]


def planet_offset(n):
    return 2 + PLANET_SIZE * (n - 1)


def ship_offset(n):
    return 2 + SHIP_SIZE * (n - 1)


def text(field):
    """A text field as the game's readers take it: up to its first NUL, trailing white space
    (bytes 9 to 13 and 32) removed, each byte one character."""
    field = field.split(b"\0", 1)[0].rstrip(b" \t\n\v\f\r")
    return field.decode("latin-1")


def padded(value, width):
    """A text as the game's writers put it: cut to its field and padded with spaces."""
    return value.encode("latin-1")[:width].ljust(width, b" ")


def decode_planet(record):
    """The fields of a planet record as a dict, nested amounts as dicts."""
    v = PLANET.unpack(record)
    return {
        "word0": v[0], "number": v[1], "fc": text(v[2]), "word7": v[3], "word9": v[4],
        "word11": v[5],
        "cargo": {"amount0": v[6], "amount2": v[7], "amount3": v[8], "amount4": v[9],
                  "amount6": v[10], "amount5": v[11], "amount1": v[12]},
        "resources": {"amount0": v[13], "amount2": v[14], "amount3": v[15], "amount4": v[16]},
        "resources2": {"amount0": v[17], "amount2": v[18], "amount3": v[19], "amount4": v[20]},
        "word65": v[21], "word67": v[22], "short69": v[23], "short71": v[24], "word73": v[25],
        "long75": v[26], "word79": v[27], "word81": (100 - v[28]) % 65536, "word83": v[29],
    }


def decode_ship(record):
    """The fields of a ship record as a dict, nested amounts as dicts."""
    v = SHIP.unpack(record)
    fields = {"word0": v[0], "owner": v[1], "fc": text(v[2]), "word7": v[3], "short9": v[4],
              "short11": v[5]}
    fields.update(zip(SHIP_WORDS, v[6:21]))
    fields["name"] = text(v[22])
    fields["cargo"] = {"amount6": v[21], "amount0": v[23], "amount2": v[24], "amount3": v[25],
                       "amount4": v[26], "amount5": v[27], "amount1": v[43]}
    fields["cargo2"] = dict(zip(["amount0", "amount2", "amount3", "amount4", "amount6", "amount5"],
                                v[28:34]), amount1=0)
    fields["word87"] = v[34]
    fields["cargo3"] = dict(zip(["amount0", "amount2", "amount3", "amount4", "amount6", "amount5"],
                                v[35:41]), amount1=0)
    fields["word101"], fields["word103"] = v[41], v[42]
    return fields


def as_dict(record):
    """The fields of a module record as decode_planet and decode_ship give them."""
    fields = {}
    for name in type(record)._fields:
        value = getattr(record, name)
        if hasattr(type(value), "_fields"):
            value = as_dict(value)
        fields[name] = value
    return fields


def random_records(seed, size):
    rng = random.Random(seed)
    return [bytes(rng.randrange(256) for _ in range(size)) for _ in range(COUNT)]


class GameDir:
    """A game directory of 500 planets and 500 ships, each record's bytes at hand."""

    def __init__(self, path, planets, ships, codes=b"ATT\r\nNUK\r\nX\r\nbum\r\n"):
        self.path = str(path)
        self.planets = list(planets)
        self.ships = list(ships)
        os.makedirs(self.path, exist_ok=True)
        self.write()
        if codes is not None:
            self.file("zarn.ini", codes)

    def file(self, name, data=None):
        path = os.path.join(self.path, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def planet_bytes(self):
        return b"\x01\x00" + b"".join(self.planets)

    def ship_bytes(self):
        return b"\x02\x00" + b"".join(self.ships)

    def write(self):
        self.file("pdata.hst", self.planet_bytes())
        self.file("ship.hst", self.ship_bytes())


def with_fc(record, fc):
    return record[:4] + fc + record[7:]


def sample_records(seed=1):
    """Random records, with FCs for the codes of the default zarn.ini among them."""
    planets = random_records(seed, PLANET_SIZE)
    ships = random_records(seed + 1, SHIP_SIZE)
    fcs = [b"ATT", b"NUK", b"X\x00\x00", b"XY1", b"bum", b"AT ", b"nuk", b"123", b"4  "]
    for i in range(0, COUNT, 7):
        planets[i] = with_fc(planets[i], fcs[i % len(fcs)])
    for i in range(3, COUNT, 11):
        ships[i] = with_fc(ships[i], fcs[i % len(fcs)])
    return planets, ships


@pytest.fixture
def game_dir(tmp_path):
    """A game of random records whose FCs the default code list meets."""
    planets, ships = sample_records()
    return GameDir(tmp_path / "game", planets, ships)


@pytest.fixture
def make_game(tmp_path):
    """Makes game directories under the test's own folder: make_game(name, seed=..., codes=...)."""

    def make(name="game", seed=1, codes=b"ATT\r\nNUK\r\nX\r\nbum\r\n"):
        planets, ships = sample_records(seed)
        return GameDir(tmp_path / name, planets, ships, codes)

    return make


@pytest.fixture
def zarn_binary():
    binary = os.environ.get("ZARN_BINARY")
    if not binary:
        pytest.skip("ZARN_BINARY names no zarn command (CTest sets it)")
    return binary
