"""Every failure is an exception, with nothing printed: GameError (an OSError with errno and
filename) for a file, ValueError and TypeError for what a call is given, MemoryError for memory,
and never an end of the interpreter."""

import errno
import os
import subprocess
import sys

import pytest

import zarn


def planets(g):
    return g.planets[0]


def ships(g):
    return g.ships[0]


def take_away(name):
    return lambda game: os.remove(game.file(name))


def make_directory(name):
    def change(game):
        os.remove(game.file(name))
        os.mkdir(game.file(name))
    return change


# Each case: what is done to the game, the call, and the errno and file of the GameError.
GAME_ERRORS = [
    ("no pdata.hst", take_away("pdata.hst"), planets, errno.ENOENT, "pdata.hst"),
    ("no ship.hst", take_away("ship.hst"), ships, errno.ENOENT, "ship.hst"),
    ("pdata.hst a directory", make_directory("pdata.hst"), planets, errno.EISDIR, "pdata.hst"),
    ("no hullspec.dat", lambda game: None, lambda g: g.read_hull_spec(1), errno.ENOENT,
     "hullspec.dat"),
    ("no planet.nm", lambda game: None, lambda g: g.load_planet_names(), errno.ENOENT,
     "planet.nm"),
    ("replace_fcs without pdata.hst", take_away("pdata.hst"),
     lambda g: zarn.replace_fcs(g, [b"A"]), errno.ENOENT, "pdata.hst"),
    ("replace_fcs without zarn.ini", take_away("zarn.ini"), lambda g: zarn.replace_fcs(g, None),
     errno.ENOENT, "zarn.ini"),
    ("a code list of no text", lambda game: None,
     lambda g: zarn.replace_fcs(g, b"\xff\xfeA\x01"), errno.EILSEQ, "zarn.ini"),
    ("zarn.log a symbolic link", lambda game: os.symlink("elsewhere", game.file("zarn.log")),
     lambda g: zarn.replace_fcs(g, None), errno.ELOOP, "zarn.log"),
    ("zarn.ini is pdata.hst",
     lambda game: (os.remove(game.file("zarn.ini")),
                   os.link(game.file("pdata.hst"), game.file("zarn.ini"))),
     lambda g: zarn.replace_fcs(g, None), errno.EEXIST, "pdata.hst"),
]


@pytest.mark.parametrize("name,change,call,number,file", GAME_ERRORS,
                         ids=[c[0] for c in GAME_ERRORS])
def test_a_file_that_fails_raises_game_error_and_prints_nothing(game_dir, capfd, name, change,
                                                                  call, number, file):
    change(game_dir)
    with zarn.Game(game_dir.path) as g:
        with pytest.raises(zarn.GameError) as raised:
            call(g)
    error = raised.value
    assert isinstance(error, OSError)
    assert error.errno == number
    assert error.filename == os.path.join(game_dir.path, file)
    assert capfd.readouterr() == ("", "")


def test_the_job_reports_as_the_command_does(game_dir, capfd):
    os.remove(game_dir.file("ship.hst"))
    with zarn.Game(game_dir.path) as g:
        with pytest.raises(zarn.GameError) as raised:
            zarn.replace_fcs(g, None)
    assert raised.value.strerror.startswith("Couldn't open ship.hst")
    assert raised.value.changes == []
    assert game_dir.read("zarn.log").endswith(b"\r\n\r\nError: Couldn't open ship.hst\r\n")
    assert capfd.readouterr() == ("", "")


def test_a_write_into_a_replaced_file_fails_and_writes_neither(game_dir, capfd):
    with zarn.Game(game_dir.path) as g:
        g.planets[0]
        g.ships[0]
        os.rename(game_dir.file("pdata.hst"), game_dir.file("pdata.old"))
        game_dir.file("pdata.hst", game_dir.planet_bytes())
        with pytest.raises(zarn.GameError) as raised:
            g.write_planet(g.planet(1))
        assert raised.value.filename == game_dir.file("pdata.hst")
    assert game_dir.read("pdata.old") == game_dir.planet_bytes()
    assert game_dir.read("pdata.hst") == game_dir.planet_bytes()
    assert capfd.readouterr() == ("", "")


# Fields that do not fit their members: nothing is written.
FIELD_ERRORS = [
    ("fc", "\u0100", ValueError),
    ("fc", "A\0B", ValueError),
    ("fc", b"ABC", TypeError),
    ("word7", 65536, ValueError),
    ("word7", -1, ValueError),
    ("short69", 40000, ValueError),
    ("long75", 2**31, ValueError),
    ("word9", 1.5, TypeError),
    ("word9", "7", TypeError),
    ("cargo", zarn.Resources(), TypeError),
    ("slot", 0, IndexError),
    ("slot", 501, IndexError),
]


@pytest.mark.parametrize("field,value,error", FIELD_ERRORS,
                         ids=[f"{c[0]}={c[1]!r}" for c in FIELD_ERRORS])
def test_a_field_that_does_not_fit_is_refused_and_nothing_written(game_dir, capfd, field, value,
                                                                  error):
    with zarn.Game(game_dir.path) as g:
        planet = g.planet(3)
        setattr(planet, field, value)
        with pytest.raises(error):
            g.write_planet(planet)
        with pytest.raises(TypeError):
            g.write_planet(g.ship(3))
    assert game_dir.read("pdata.hst") == game_dir.planet_bytes()
    assert capfd.readouterr() == ("", "")


def test_a_ship_name_above_255_or_with_a_nul_is_refused(game_dir):
    with zarn.Game(game_dir.path) as g:
        ship = g.ship(1)
        for name in ("\u20ac", "a\0b"):
            ship.name = name
            with pytest.raises(ValueError):
                g.write_ship(ship)
        with pytest.raises(ValueError):
            g.write_planet_name(1, "\u0394")
    assert game_dir.read("ship.hst") == game_dir.ship_bytes()


def test_a_closed_game_refuses_every_call(game_dir):
    g = zarn.Game(game_dir.path)
    planet = g.planet(1)
    g.close()
    assert g.closed
    for call in (lambda: g.planet(1), lambda: g.planets[0], lambda: list(g.ships),
                 lambda: g.write_planet(planet), lambda: zarn.replace_fcs(g, None),
                 lambda: g.lock(), lambda: g.read_hull_spec(1)):
        with pytest.raises(ValueError):
            call()
    g.close()


def test_no_memory_is_a_memory_error_and_the_interpreter_goes_on(game_dir):
    # An address space that the records soon fill: whichever allocation fails first, the
    # library's or the interpreter's, is a MemoryError, and the interpreter is not ended.
    script = """
import resource, sys, zarn
g = zarn.Game(sys.argv[1])
g.planets[0]
kept = []
with open('/proc/self/status') as status:
    size = [int(l.split()[1]) for l in status if l.startswith('VmSize:')][0] * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + (32 << 20), resource.RLIM_INFINITY))
failures = 0
try:
    while True:
        kept.append(list(g.planets))
except MemoryError:
    failures += 1
kept.clear()
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print('went on after', failures, 'MemoryError;', g.planet(1).slot)
"""
    done = subprocess.run([sys.executable, "-c", script, game_dir.path], capture_output=True,
                          timeout=120)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == b"went on after 1 MemoryError; 1\n"


def test_the_end_of_a_with_statement_raises_when_a_written_file_was_replaced(game_dir, capfd):
    # The writes went into the file read; once another file has its name, the finish says so.
    with pytest.raises(zarn.GameError) as raised:
        with zarn.Game(game_dir.path) as g:
            planet = g.planet(1)
            planet.fc = "NEW"
            g.write_planet(planet)
            os.rename(game_dir.file("pdata.hst"), game_dir.file("pdata.old"))
            game_dir.file("pdata.hst", game_dir.planet_bytes())
    assert raised.value.filename == game_dir.file("pdata.hst")
    assert g.closed
    assert game_dir.read("pdata.old")[6:9] == b"NEW"
    assert capfd.readouterr() == ("", "")
