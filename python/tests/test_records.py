"""The records through Python: every field decoded as the layout says, every record written back
byte for byte (the texts the library normalises as it normalises them), a change landing in its
field alone, the sequences, the enrichment and the static data files."""

import collections.abc
import copy
import os
import pickle
import random
import struct

import pytest

import zarn
from conftest import (COUNT, PLANET_SIZE, SHIP_SIZE, GameDir, as_dict, decode_planet,
                      decode_ship, padded, planet_offset, random_records, ship_offset, text)


def planet_record(fc=b"ABC", **patches):
    """A random planet record with the FC given and the bytes of `patches` (offset: bytes)."""
    record = bytearray(random.Random(fc + repr(sorted(patches.items())).encode()).randbytes(
        PLANET_SIZE))
    record[4:7] = fc
    for offset, data in patches.items():
        at = int(offset[1:])
        record[at:at + len(data)] = data
    return bytes(record)


def ship_record(fc=b"ABC", name=b"Some ship name", **patches):
    record = bytearray(random.Random(fc + name).randbytes(SHIP_SIZE))
    record[4:7] = fc
    record[45:65] = name.ljust(20, b" ")[:20]
    for offset, data in patches.items():
        at = int(offset[1:])
        record[at:at + len(data)] = data
    return bytes(record)


def with_text(record, at, width, field):
    return record[:at] + field + record[at + width:]


# Each case: a record, and the bytes a write of it as read gives: the same, but where the library
# normalises a text (a NUL ends it and white space at its end is dropped, then spaces pad it).
PLANET_CASES = [
    ("plain", planet_record(b"ABC"), None),
    ("all zeros", bytes(PLANET_SIZE), with_text(bytes(PLANET_SIZE), 4, 3, b"   ")),
    ("all ones", b"\xff" * PLANET_SIZE, None),
    ("high bytes in the fc", planet_record(b"\xe9\x80\xff"), None),
    ("fc padded with spaces", planet_record(b"AB "), None),
    ("fc ending in a tab", planet_record(b"AB\t"), with_text(planet_record(b"AB\t"), 4, 3, b"AB ")),
    ("NUL inside the fc", planet_record(b"A\x00B"), with_text(planet_record(b"A\x00B"), 4, 3, b"A  ")),
    ("fc of white space", planet_record(b" \r\n"), with_text(planet_record(b" \r\n"), 4, 3, b"   ")),
    ("negative amounts", planet_record(b"NEG", o13=struct.pack("<i", -1), o41=struct.pack("<i", -2**31)), None),
    ("word81 above 100", planet_record(b"W81", o81=struct.pack("<H", 65535)), None),
]

SHIP_CASES = [
    ("plain", ship_record(), None),
    ("all ones", b"\xff" * SHIP_SIZE, None),
    ("name of twenty bytes", ship_record(name=b"N" * 20), None),
    ("high bytes in the name", ship_record(name=b"\xc4\xd6\xdc\xdf"), None),
    ("NUL inside the name", ship_record(name=b"Ab\x00cd"),
     with_text(ship_record(name=b"Ab\x00cd"), 45, 20, padded("Ab", 20))),
    ("name ending in CR LF", ship_record(name=b"Line\r\n"),
     with_text(ship_record(name=b"Line\r\n"), 45, 20, padded("Line", 20))),
    ("NUL inside the fc", ship_record(fc=b"\x00BC"),
     with_text(ship_record(fc=b"\x00BC"), 4, 3, b"   ")),
]


def round_trip(tmp_path, kind, record, slot=7):
    planets = random_records(11, PLANET_SIZE)
    ships = random_records(12, SHIP_SIZE)
    (planets if kind == "planet" else ships)[slot - 1] = record
    game = GameDir(tmp_path / "game", planets, ships)
    with zarn.Game(game.path) as g:
        read = g.planet(slot) if kind == "planet" else g.ship(slot)
        (g.write_planet if kind == "planet" else g.write_ship)(read)
    return game, read


@pytest.mark.parametrize("name,record,expected", PLANET_CASES, ids=[c[0] for c in PLANET_CASES])
def test_planet_round_trips(tmp_path, name, record, expected):
    game, read = round_trip(tmp_path, "planet", record)
    fields = as_dict(read)
    assert (fields.pop("slot"), fields.pop("position"), fields.pop("name")) == (7, None, None)
    assert fields == decode_planet(record)
    after = game.read("pdata.hst")
    assert after[planet_offset(7):planet_offset(8)] == (expected or record)
    assert after[:planet_offset(7)] + after[planet_offset(8):] == \
        game.planet_bytes()[:planet_offset(7)] + game.planet_bytes()[planet_offset(8):]


@pytest.mark.parametrize("name,record,expected", SHIP_CASES, ids=[c[0] for c in SHIP_CASES])
def test_ship_round_trips(tmp_path, name, record, expected):
    game, read = round_trip(tmp_path, "ship", record, slot=500)
    fields = as_dict(read)
    assert fields.pop("slot") == 500
    assert [fields.pop(k) for k in ("hull", "engine", "beam", "torpedo")] == [None] * 4
    assert fields == decode_ship(record)
    after = game.read("ship.hst")
    assert after[ship_offset(500):] == (expected or record)
    assert after[:ship_offset(500)] == game.ship_bytes()[:ship_offset(500)]


# A field set in Python lands in its own bytes and nowhere else: (kind, field path, value, offset
# in the record, the bytes there).
FIELD_CASES = [
    ("planet", "word0", 0x1234, 0, struct.pack("<H", 0x1234)),
    ("planet", "number", 499, 2, struct.pack("<H", 499)),
    ("planet", "fc", "Q\xe9", 4, b"Q\xe9 "),
    ("planet", "cargo.amount0", -5, 13, struct.pack("<i", -5)),
    ("planet", "cargo.amount6", 66, 29, struct.pack("<i", 66)),
    ("planet", "cargo.amount5", 55, 33, struct.pack("<i", 55)),
    ("planet", "cargo.amount1", 11, 37, struct.pack("<i", 11)),
    ("planet", "resources.amount4", 2**31 - 1, 53, struct.pack("<i", 2**31 - 1)),
    ("planet", "resources2.amount2", 0x12345, 59, struct.pack("<H", 0x2345)),
    ("planet", "short69", -32768, 69, struct.pack("<h", -32768)),
    ("planet", "long75", -123456789, 75, struct.pack("<i", -123456789)),
    ("planet", "word81", 3, 81, struct.pack("<H", 97)),
    ("planet", "word83", 65535, 83, struct.pack("<H", 65535)),
    ("ship", "owner", 11, 2, struct.pack("<H", 11)),
    ("ship", "short11", -2, 11, struct.pack("<h", -2)),
    ("ship", "launcherCount", 9, 31, struct.pack("<H", 9)),
    ("ship", "cargo.amount6", 6, 43, struct.pack("<H", 6)),
    ("ship", "name", "A name far longer than twenty", 45, b"A name far longer th"),
    ("ship", "cargo.amount5", 5, 73, struct.pack("<H", 5)),
    ("ship", "cargo2.amount6", 26, 83, struct.pack("<H", 26)),
    ("ship", "word87", 87, 87, struct.pack("<H", 87)),
    ("ship", "cargo3.amount0", 30, 89, struct.pack("<H", 30)),
    ("ship", "word103", 103, 103, struct.pack("<H", 103)),
    ("ship", "cargo.amount1", 1, 105, struct.pack("<H", 1)),
]


@pytest.mark.parametrize("kind,path,value,offset,data", FIELD_CASES,
                         ids=[f"{c[0]}.{c[1]}" for c in FIELD_CASES])
def test_a_field_lands_in_its_bytes(tmp_path, kind, path, value, offset, data):
    record = planet_record(b"ABC") if kind == "planet" else ship_record()
    planets = random_records(11, PLANET_SIZE)
    ships = random_records(12, SHIP_SIZE)
    (planets if kind == "planet" else ships)[2] = record
    game = GameDir(tmp_path / "game", planets, ships)
    with zarn.Game(game.path) as g:
        read = g.planet(3) if kind == "planet" else g.ship(3)
        target = read
        *parents, field = path.split(".")
        for parent in parents:
            target = getattr(target, parent)
        setattr(target, field, value)
        (g.write_planet if kind == "planet" else g.write_ship)(read)
        again = g.planet(3) if kind == "planet" else g.ship(3)
    name = "pdata.hst" if kind == "planet" else "ship.hst"
    start = (planet_offset if kind == "planet" else ship_offset)(3)
    size = PLANET_SIZE if kind == "planet" else SHIP_SIZE
    written = game.read(name)[start:start + size]
    assert written == record[:offset] + data + record[offset + len(data):]
    # The table shows what the file now holds.
    assert as_dict(again) == as_dict(g_read_back(kind, written, 3))


def g_read_back(kind, record, slot):
    fields = decode_planet(record) if kind == "planet" else decode_ship(record)
    cls = zarn.Planet if kind == "planet" else zarn.Ship
    nested = {"cargo": zarn.Cargo, "cargo2": zarn.Cargo, "cargo3": zarn.Cargo,
              "resources": zarn.Resources, "resources2": zarn.Resources}
    for key, amounts in nested.items():
        if key in fields:
            fields[key] = amounts(**{k: v for k, v in fields[key].items()
                                     if k in amounts._fields})
    return cls(slot=slot, **fields)


def test_sequences_hold_the_500_records_in_order(game_dir):
    with zarn.Game(game_dir.path) as g:
        for records, decode, raw in ((g.planets, decode_planet, game_dir.planets),
                                     (g.ships, decode_ship, game_dir.ships)):
            assert isinstance(records, collections.abc.Sequence)
            assert len(records) == COUNT
            listed = list(records)
            assert [r.slot for r in listed] == list(range(1, COUNT + 1))
            assert [r.fc for r in listed] == [decode(b)["fc"] for b in raw]
            assert records[0] == listed[0] and records[-1] == listed[-1]
            assert records[-1].slot == COUNT
            assert [r.slot for r in records[10:20:3]] == [11, 14, 17, 20]
            assert [r.slot for r in records[::-100]] == [500, 400, 300, 200, 100]
            for index in (COUNT, -COUNT - 1):
                with pytest.raises(IndexError):
                    records[index]
        assert g.planet(1) == g.planets[0] and g.ship(500) == g.ships[499]
        for number in (0, 501, -1):
            with pytest.raises(IndexError):
                g.planet(number)
            with pytest.raises(IndexError):
                g.ship(number)


def test_records_copy_pickle_compare_and_refuse_new_fields(game_dir):
    with zarn.Game(game_dir.path) as g:
        planet = g.planet(8)
        ship = g.ship(4)
    for record in (planet, ship, planet.cargo, ship.cargo3):
        for twin in (copy.copy(record), copy.deepcopy(record), pickle.loads(pickle.dumps(record))):
            assert twin == record and twin is not record
        assert repr(record).startswith(type(record).__name__ + "(")
        with pytest.raises(AttributeError):
            record.no_such_field = 1
        with pytest.raises(TypeError):
            hash(record)
    changed = copy.deepcopy(planet)
    changed.cargo.amount3 += 1
    assert changed != planet and planet.cargo != changed.cargo
    assert zarn.Planet(slot=3, fc="X").fc == "X" and zarn.Planet().cargo == zarn.Cargo()
    with pytest.raises(TypeError):
        zarn.Planet(no_such_field=1)
    with pytest.raises(TypeError):
        zarn.Cargo(1, 2)


@pytest.mark.parametrize("amounts,total", [
    (zarn.Cargo(amount0=1, amount1=2, amount2=3, amount3=4, amount4=5, amount5=6, amount6=7), 25),
    (zarn.Resources(amount0=1, amount2=2, amount3=3, amount4=4), 10),
    (zarn.BuildAmount(amount1=100, amount2=2, amount3=3, amount4=4), 9),
])
def test_amounts_total_as_the_library_counts(amounts, total):
    assert amounts.total() == total


def write_static(game):
    """The static data files, written here with struct; returns what each holds, decoded."""
    rng = random.Random(5)
    hulls, engines, beams, torps = [], [], [], []
    data = b""
    for n in range(1, 121):
        name = f"Hull {n}".encode().ljust(30, b" ")
        words = [rng.randrange(65536) for _ in range(15)]
        data += name + struct.pack("<15H", *words)
        hulls.append((text(name), words))
    game.file("hullspec.dat", data)
    data = b""
    for n in range(1, 10):
        name = f"Engine \xe9{n}".encode("latin-1").ljust(20, b"\0")
        words = [rng.randrange(65536) for _ in range(5)]
        dwords = [rng.randrange(2**32) for _ in range(9)]
        data += name + struct.pack("<5H9I", *words, *dwords)
        engines.append((text(name), words, dwords))
    game.file("engspec.dat", data)
    data = b""
    for n in range(1, 11):
        name = f"Beam {n}".encode().ljust(20, b" ")
        words = [rng.randrange(65536) for _ in range(8)]
        data += name + struct.pack("<8H", *words)
        beams.append((text(name), words))
    game.file("beamspec.dat", data)
    data = b""
    for n in range(1, 11):
        name = f"Torp {n}".encode().ljust(20, b" ")
        words = [rng.randrange(65536) for _ in range(9)]
        data += name + struct.pack("<9H", *words)
        torps.append((text(name), words))
    game.file("torpspec.dat", data)
    rows = [[rng.randrange(65536) for _ in range(20)] for _ in range(11)]
    game.file("truehull.dat", b"".join(struct.pack("<20H", *row) for row in rows))
    coords = [(rng.randrange(4000), rng.randrange(4000), rng.randrange(65536)) for _ in range(COUNT)]
    game.file("xyplan.dat", b"".join(struct.pack("<3H", *c) for c in coords))
    names = [f"Planet \xe4{n}".encode("latin-1").ljust(20, b" ") for n in range(1, COUNT + 1)]
    game.file("planet.nm", b"".join(names))
    return hulls, engines, beams, torps, rows, coords, [text(n) for n in names]


def test_static_data_reads_as_the_files_hold_it(game_dir):
    hulls, engines, beams, torps, rows, coords, names = write_static(game_dir)
    with zarn.Game(game_dir.path) as g:
        loaded = g.load_hull_specs()
        assert len(loaded) == 120 and loaded[6] == g.read_hull_spec(7)
        name, w = hulls[6]
        hull = loaded[6]
        assert (hull.name, hull.word30, hull.word32) == (name, w[0], w[1])
        assert (hull.cost.amount2, hull.cost.amount3, hull.cost.amount4, hull.cost.amount1) == \
            (w[2], w[3], w[4], w[14])
        assert [getattr(hull, f"word{k}") for k in range(40, 58, 2)] == w[5:14]
        engine = g.read_engine_spec(9)
        name, w, d = engines[8]
        assert (engine.name, engine.cost.amount1, engine.cost.amount4, engine.word28) == \
            (name, w[0], w[3], w[4])
        assert engine.dwords30 == (0, *d) and g.load_engine_specs()[8] == engine
        beam = g.read_beam_spec(10)
        assert (beam.name, beam.cost.amount1, beam.word34) == (beams[9][0], beams[9][1][0],
                                                               beams[9][1][7])
        assert g.load_beam_specs()[9] == beam
        torp = g.read_torp_spec(1)
        assert (torp.name, torp.word20, torp.cost.amount1, torp.word36) == \
            (torps[0][0], torps[0][1][0], torps[0][1][1], torps[0][1][8])
        assert g.load_torp_specs()[0] == torp
        assert g.load_true_hull_row(3) == rows[2]
        assert g.read_true_hull_slot(20, 11) == rows[10][19]
        assert [(c.x, c.y, c.extra) for c in g.load_planet_coords()] == coords
        assert g.read_planet_coords(500) == zarn.PlanetCoords(x=coords[-1][0], y=coords[-1][1],
                                                              extra=coords[-1][2])
        assert g.load_planet_names() == names and g.read_planet_name(2) == names[1]
        for read, bound in ((g.read_hull_spec, 120), (g.read_engine_spec, 9),
                            (g.read_beam_spec, 10), (g.read_torp_spec, 10),
                            (g.read_planet_coords, 500), (g.read_planet_name, 500)):
            for number in (0, bound + 1):
                with pytest.raises(IndexError):
                    read(number)

        g.write_planet_coords(4, zarn.PlanetCoords(x=1, y=2, extra=3))
        g.write_planet_name(5, "New \xfc")
    xy = game_dir.read("xyplan.dat")
    assert xy[18:24] == struct.pack("<3H", 1, 2, 3) and len(xy) == 6 * COUNT
    assert game_dir.read("planet.nm")[80:100] == padded("New \xfc", 20)


def test_enrichment_fills_positions_names_and_specifications(game_dir):
    hulls, engines, beams, torps, rows, coords, names = write_static(game_dir)
    ship = bytearray(game_dir.ships[9])
    ship[17:23] = struct.pack("<3H", 2, 5, 3)  # engineType, hullType, beamType
    ship[27:29] = struct.pack("<H", 4)  # torpedoType
    game_dir.ships[9] = bytes(ship)
    game_dir.write()
    with zarn.Game(game_dir.path, enrich_planets=True, enrich_ships=True) as g:
        planet = g.planet(42)
        assert (planet.position.x, planet.position.y) == coords[41][:2]
        assert planet.name == names[41]
        ship = g.ship(10)
        assert (ship.engine, ship.hull, ship.beam, ship.torpedo) == (
            g.read_engine_spec(2), g.read_hull_spec(5), g.read_beam_spec(3), g.read_torp_spec(4))
        # The enrichment is never written: the record goes back as it was.
        g.write_planet(planet)
        g.write_ship(ship)
    assert game_dir.read("pdata.hst") == game_dir.planet_bytes()
    assert game_dir.read("ship.hst") == game_dir.ship_bytes()


def test_path_may_be_str_bytes_or_pathlike(game_dir, tmp_path):
    odd = tmp_path / "a game's $dir \xe9"
    os.rename(game_dir.path, odd)
    for path in (str(odd), os.fsencode(odd), odd):
        with zarn.Game(path) as g:
            assert g.path == os.fspath(path)
            assert g.planet(1).fc == decode_planet(game_dir.planets[0])["fc"]


def test_the_type_stubs_beside_the_module_name_what_it_has():
    import ast
    with open(os.path.join(os.path.dirname(zarn.__file__), "zarn.pyi")) as stubs:
        tree = ast.parse(stubs.read())
    named = {node.name: node for node in tree.body
             if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    public = {name for name in dir(zarn) if not name.startswith("_")
              and (isinstance(getattr(zarn, name), type) or callable(getattr(zarn, name)))}
    assert set(named) == public
    for name, node in named.items():
        if not isinstance(node, ast.ClassDef) or name == "GameError":
            continue
        members = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
        members |= {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
        runtime = {m for m in dir(getattr(zarn, name))
                   if not m.startswith("__") and m not in ("count", "index")}
        assert {m for m in members if not m.startswith("__")} == runtime, name
