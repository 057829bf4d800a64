"""replace_fcs against the command: at the same clock, frozen by the tests' own time() shim in
both, the same game files, the same zarn.log and the same changes; and what its arguments
choose (a code list's bytes or a sequence of codes, a dry run, no log, a seed)."""

import errno
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

import zarn
from conftest import decode_planet

FROZEN = 1766400000  # an even second: its run seed is the odd one after it

CODE_LISTS = [
    ("the sample list", b"ATT\r\nNUK\r\nX\r\nbum\r\n"),
    ("codes met again by new numbers", b"X\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"),
    ("a long line in pieces", b"NUKATTbum4"),
    ("UTF-16 with its mark", "ATT\r\nX\r\n".encode("utf-16")),
    ("an empty list", b""),
    ("no code met", b"QQQ\r\n"),
]


@pytest.fixture(scope="module")
def clock_shim(tmp_path_factory):
    """The clock shim, copied where its path holds no space or colon, which end a name in
    LD_PRELOAD (the build may lie under any path)."""
    shim = os.environ.get("ZARN_FROZEN_CLOCK")
    if not shim:
        pytest.skip("ZARN_FROZEN_CLOCK names no clock shim (CTest sets it)")
    copy = tmp_path_factory.mktemp("clock") / "frozen_clock.so"
    shutil.copyfile(shim, copy)
    assert not re.search(r"[\s:]", str(copy)), copy
    return str(copy)


def frozen_env(shim, now):
    return dict(os.environ, LD_PRELOAD=shim, ZARN_FROZEN_TIME=str(now))


def command_changes(out):
    """The changes of the command's console lines: (kind, number, code) in order."""
    lines = re.findall(rb"(Planet|Ship) number (\d+) has a \"(.*?)\" setting!  Changed!\r\n", out)
    return [(kind.decode().lower(), int(number), code.decode("latin-1"))
            for kind, number, code in lines]


def run_in_python(shim, game, now, **arguments):
    """replace_fcs(Game(game), None, ...) in an interpreter of its own at the frozen clock."""
    script = ("import json, sys, zarn\n"
              "with zarn.Game(sys.argv[1]) as g:\n"
              "    print(json.dumps(zarn.replace_fcs(g, None, **json.loads(sys.argv[2]))))\n")
    done = subprocess.run([sys.executable, "-c", script, game.path, json.dumps(arguments)],
                          env=frozen_env(shim, now), capture_output=True, check=True)
    assert done.stderr == b""
    return [tuple(change) for change in json.loads(done.stdout)]


@pytest.mark.parametrize("name,codes", CODE_LISTS, ids=[c[0] for c in CODE_LISTS])
def test_same_files_log_and_changes_as_the_command_at_the_same_clock(make_game, zarn_binary,
                                                                     clock_shim, name, codes):
    by_command = make_game("command", codes=codes)
    by_module = make_game("module", codes=codes)
    in_process = make_game("in-process", codes=codes)
    ran = subprocess.run([zarn_binary, by_command.path], env=frozen_env(clock_shim, FROZEN),
                         capture_output=True)
    assert (ran.returncode, ran.stderr) == (0, b"")
    changes = run_in_python(clock_shim, by_module, FROZEN)
    with zarn.Game(in_process.path) as g:
        seeded = zarn.replace_fcs(g, codes, seed=zarn.run_seed(FROZEN))
    for game in (by_module, in_process):
        for file in ("pdata.hst", "ship.hst", "zarn.log", "zarn.ini"):
            assert game.read(file) == by_command.read(file), file
    assert [change[:3] for change in changes] == command_changes(ran.stdout)
    assert seeded == changes
    # Each change's FCs are those of the files: the old one before, the new one after.
    for kind, number, code, old_fc, new_fc in changes:
        assert old_fc.startswith(code) and re.fullmatch(r"[1-9]\d\d", new_fc)
    final = {}
    for kind, number, code, old_fc, new_fc in changes:
        final[kind, number] = new_fc
    with zarn.Game(by_module.path) as g:
        for (kind, number), fc in final.items():
            assert (g.planet(number) if kind == "planet" else g.ship(number)).fc == fc


def test_the_clock_seeds_as_the_command_does(make_game, clock_shim):
    one = make_game("one")
    two = make_game("two")
    later = make_game("later")
    # One seed, FROZEN | 1, for both seconds of the pair; another for the next pair.
    assert run_in_python(clock_shim, one, FROZEN) == run_in_python(clock_shim, two, FROZEN + 1)
    assert run_in_python(clock_shim, later, FROZEN + 2) != \
        run_in_python(clock_shim, make_game("again"), FROZEN)


@pytest.mark.parametrize("now,seed", [(0, 1), (1, 1), (FROZEN, FROZEN + 1), (2**31 + 1, 2**31 + 1),
                                      (2**32, 1), (2**33 + 6, 7)])
def test_run_seed_is_the_time_made_odd_in_32_bits(now, seed):
    assert zarn.run_seed(now) == seed


def test_a_sequence_of_codes_is_the_list_of_those_codes(make_game):
    codes = ["ATT", "X", "bum", "\xff\xfe", "A ", b"NUK"]
    listed = make_game("listed")
    sequenced = make_game("sequenced")
    with zarn.Game(listed.path) as g:
        # The empty first line keeps FF FE from being read as a byte-order mark.
        from_bytes = zarn.replace_fcs(g, b"\nATT\nX\nbum\n\xff\xfe\nA \nNUK\n", seed=77)
    with zarn.Game(sequenced.path) as g:
        from_sequence = zarn.replace_fcs(g, codes, seed=77)
    assert from_sequence == from_bytes and from_sequence
    for file in ("pdata.hst", "ship.hst", "zarn.log"):
        assert listed.read(file) == sequenced.read(file)


def test_dry_run_shows_the_changes_and_changes_nothing(make_game):
    live = make_game("live")
    dry = make_game("dry")
    with zarn.Game(live.path) as g:
        changes = zarn.replace_fcs(g, None, seed=99)
    with zarn.Game(dry.path) as g:
        shown = zarn.replace_fcs(g, None, dry_run=True, seed=99)
        assert [p.fc for p in g.planets] == [decode_planet(b)["fc"] for b in dry.planets]
    assert shown == changes and changes
    assert dry.read("pdata.hst") == dry.planet_bytes()
    assert dry.read("ship.hst") == dry.ship_bytes()
    assert not os.path.exists(dry.file("zarn.log"))


def test_without_the_log_the_files_change_and_an_old_log_stays(make_game):
    logged = make_game("logged")
    unlogged = make_game("unlogged")
    unlogged.file("zarn.log", b"an old log\r\n")
    with zarn.Game(logged.path) as g:
        changes = zarn.replace_fcs(g, None, seed=5)
    with zarn.Game(unlogged.path) as g:
        assert zarn.replace_fcs(g, None, seed=5, log=False) == changes
    for file in ("pdata.hst", "ship.hst"):
        assert unlogged.read(file) == logged.read(file)
    assert unlogged.read("zarn.log") == b"an old log\r\n"
    # Nor is one made where there was none, not even for the lock.
    fresh = make_game("fresh")
    with zarn.Game(fresh.path) as g:
        assert zarn.replace_fcs(g, None, seed=5, log=False) == changes
    assert not os.path.exists(fresh.file("zarn.log"))


def test_the_tables_show_the_changes_and_earlier_writes_are_kept(game_dir):
    with zarn.Game(game_dir.path) as g:
        planet = g.planet(2)
        planet.fc = "ATT"
        g.write_planet(planet)
        changes = zarn.replace_fcs(g, ["ATT"], seed=3)
        assert ("planet", 2, "ATT", "ATT") in [c[:4] for c in changes]
        for kind, number, code, old_fc, new_fc in changes:
            assert (g.planet(number) if kind == "planet" else g.ship(number)).fc == new_fc


@pytest.mark.parametrize("codes,error", [
    ("ATT", TypeError),
    (5, TypeError),
    ([5], TypeError),
    ([""], ValueError),
    (["ABCD"], ValueError),
    (["A\0"], ValueError),
    (["A\r"], ValueError),
    (["\nA"], ValueError),
    ([b""], ValueError),
    (["\u0100"], ValueError),
])
def test_codes_that_are_no_codes_are_refused_before_anything(game_dir, codes, error):
    with zarn.Game(game_dir.path) as g:
        with pytest.raises(error):
            zarn.replace_fcs(g, codes)
    assert game_dir.read("pdata.hst") == game_dir.planet_bytes()
    assert not os.path.exists(game_dir.file("zarn.log"))


@pytest.mark.parametrize("seed,error", [(-1, ValueError), (2**32, ValueError), ("1", TypeError),
                                        (1.0, TypeError)])
def test_seeds_out_of_range_are_refused(game_dir, seed, error):
    with zarn.Game(game_dir.path) as g:
        with pytest.raises(error):
            zarn.replace_fcs(g, None, seed=seed)
    assert not os.path.exists(game_dir.file("zarn.log"))


def test_another_holder_of_the_lock_stops_the_job_before_anything(game_dir):
    with zarn.Game(game_dir.path) as holder, zarn.Game(game_dir.path) as g:
        holder.lock()
        for dry_run in (False, True):
            with pytest.raises(zarn.GameError) as raised:
                zarn.replace_fcs(g, None, dry_run=dry_run)
            assert raised.value.errno == errno.EWOULDBLOCK
        holder.unlock()
        assert zarn.replace_fcs(g, None, seed=1)
    assert os.path.exists(game_dir.file("zarn.log"))
