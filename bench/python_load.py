"""make bench: a full load of a game through the module zarn against a plain struct script.

Both load every planet and every ship of a full-size game with every field a Python value: zarn
through Game.planets and Game.ships, the script by unpacking each record with struct into
objects of the same shape (a record, its amounts, its texts cut at the first NUL and stripped of
trailing white space, as Latin-1). The CPU time of each (time.process_time, interpreter start-up
excluded) is the median of RUNS loads; the ratio zarn / struct is printed, and the bench fails
when zarn is the slower.

Usage: python3 bench/python_load.py RUNS   (PYTHONPATH naming the module of the build)
"""

import os
import random
import statistics
import struct
import sys
import tempfile
import time

import zarn

COUNT = 500
PLANET = struct.Struct("<HH3sHHH7i4i4HHHhhHiHHH")
SHIP = struct.Struct("<HH3sHhh15HH20s5H6HH6HHHH")


class Cargo:
    __slots__ = ("amount0", "amount1", "amount2", "amount3", "amount4", "amount5", "amount6")

    def __init__(self, amount0, amount1, amount2, amount3, amount4, amount5, amount6):
        self.amount0, self.amount1, self.amount2, self.amount3 = amount0, amount1, amount2, amount3
        self.amount4, self.amount5, self.amount6 = amount4, amount5, amount6


class Resources:
    __slots__ = ("amount0", "amount2", "amount3", "amount4")

    def __init__(self, amount0, amount2, amount3, amount4):
        self.amount0, self.amount2, self.amount3, self.amount4 = amount0, amount2, amount3, amount4


class Planet:
    __slots__ = ("slot", "word0", "number", "fc", "word7", "word9", "word11", "cargo", "resources",
                 "resources2", "word65", "word67", "short69", "short71", "word73", "long75",
                 "word79", "word81", "word83")

    def __init__(self, slot, v):
        self.slot, self.word0, self.number, self.fc = slot, v[0], v[1], text(v[2])
        self.word7, self.word9, self.word11 = v[3], v[4], v[5]
        self.cargo = Cargo(v[6], v[12], v[7], v[8], v[9], v[11], v[10])
        self.resources = Resources(v[13], v[14], v[15], v[16])
        self.resources2 = Resources(v[17], v[18], v[19], v[20])
        self.word65, self.word67, self.short69, self.short71 = v[21], v[22], v[23], v[24]
        self.word73, self.long75, self.word79 = v[25], v[26], v[27]
        self.word81, self.word83 = (100 - v[28]) % 65536, v[29]


class Ship:
    __slots__ = ("slot", "word0", "owner", "fc", "word7", "short9", "short11", "words", "name",
                 "cargo", "cargo2", "word87", "cargo3", "word101", "word103")

    def __init__(self, slot, v):
        self.slot, self.word0, self.owner, self.fc = slot, v[0], v[1], text(v[2])
        self.word7, self.short9, self.short11 = v[3], v[4], v[5]
        self.words = v[6:21]
        self.name = text(v[22])
        self.cargo = Cargo(v[23], v[43], v[24], v[25], v[26], v[27], v[21])
        self.cargo2 = Cargo(v[28], 0, v[29], v[30], v[31], v[33], v[32])
        self.word87 = v[34]
        self.cargo3 = Cargo(v[35], 0, v[36], v[37], v[38], v[40], v[39])
        self.word101, self.word103 = v[41], v[42]


def text(field):
    return field.split(b"\0", 1)[0].rstrip(b" \t\n\v\f\r").decode("latin-1")


def load_with_struct(directory):
    with open(os.path.join(directory, "pdata.hst"), "rb") as f:
        planets = f.read()
    with open(os.path.join(directory, "ship.hst"), "rb") as f:
        ships = f.read()
    return ([Planet(n + 1, PLANET.unpack_from(planets, 2 + 85 * n)) for n in range(COUNT)],
            [Ship(n + 1, SHIP.unpack_from(ships, 2 + 107 * n)) for n in range(COUNT)])


def load_with_zarn(directory):
    with zarn.Game(directory) as game:
        return list(game.planets), list(game.ships)


def median_cpu(load, directory, runs):
    times = []
    for _ in range(runs):
        started = time.process_time()
        planets, ships = load(directory)
        times.append(time.process_time() - started)
        assert len(planets) == len(ships) == COUNT
    return statistics.median(times)


def main():
    runs = max(int(sys.argv[1]) if len(sys.argv) > 1 else 50, 10)
    rng = random.Random(28)
    with tempfile.TemporaryDirectory(prefix="zarn-python-bench.") as directory:
        for name, size in (("pdata.hst", 85), ("ship.hst", 107)):
            with open(os.path.join(directory, name), "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(2 + size * COUNT)))
        # The same records both ways, or the comparison would say nothing.
        by_zarn, by_struct = load_with_zarn(directory), load_with_struct(directory)
        for mine, theirs in zip(by_zarn[0] + by_zarn[1], by_struct[0] + by_struct[1]):
            assert (mine.slot, mine.fc, mine.cargo.amount5) == \
                (theirs.slot, theirs.fc, theirs.cargo.amount5)
        load_with_zarn(directory)
        load_with_struct(directory)
        module = median_cpu(load_with_zarn, directory, runs)
        script = median_cpu(load_with_struct, directory, runs)
    ratio = module / script
    print(f"python: a full load of 500 planets and 500 ships, median of {runs}: zarn "
          f"{module * 1000:.2f} ms, struct {script * 1000:.2f} ms of CPU time, ratio {ratio:.2f}")
    if ratio >= 1.0:
        print("python: FAILED: the module loads no faster than a plain struct script",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
