"""Several Games at once: on distinct games and on one, on two threads, taking turns at the
game's lock as two runs of the command do; and a Game's end in a with statement."""

import errno
import threading

import pytest

import zarn


def test_two_games_at_once_each_its_own(make_game):
    one = make_game("one", seed=1)
    two = make_game("two", seed=2)
    with zarn.Game(one.path) as a, zarn.Game(two.path) as b:
        first, second = a.planet(5), b.planet(5)
        assert first != second
        first.fc, second.fc = "one", "two"
        a.write_planet(first)
        b.write_planet(second)
        assert (a.planet(5).fc, b.planet(5).fc) == ("one", "two")
        changes = zarn.replace_fcs(a, None, seed=4)
        assert b.planet(5).fc == "two" and changes
    assert two.read("ship.hst") == two.ship_bytes()
    assert not __import__("os").path.exists(two.file("zarn.log"))


def test_two_games_on_two_threads(make_game):
    games = [make_game(f"game{i}", seed=i) for i in range(2)]
    results = {}
    errors = []

    def work(i):
        try:
            with zarn.Game(games[i].path) as g:
                for _ in range(20):
                    records = list(g.planets) + list(g.ships)
                    planet = records[i]
                    planet.word7 = (planet.word7 + 1) % 65536
                    g.write_planet(planet)
                results[i] = (zarn.replace_fcs(g, None, seed=10 + i), g.planet(i + 1).word7)
        except BaseException as error:  # reported on the main thread
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    for i in range(2):
        with zarn.Game(make_game(f"alone{i}", seed=i).path) as g:
            assert zarn.replace_fcs(g, None, seed=10 + i) == results[i][0]


def test_one_game_on_two_threads_takes_turns(game_dir):
    with zarn.Game(game_dir.path) as g:
        seen = []

        def read():
            for _ in range(30):
                seen.append(len(list(g.planets)) + len(list(g.ships)))

        threads = [threading.Thread(target=read) for _ in range(3)]
        for thread in threads:
            thread.start()
        for _ in range(10):
            planet = g.planet(9)
            planet.word9 = (planet.word9 + 1) % 65536
            g.write_planet(planet)
        for thread in threads:
            thread.join()
    assert seen == [1000] * 90


def test_two_games_on_one_directory_take_turns_at_its_lock(game_dir):
    with zarn.Game(game_dir.path) as a, zarn.Game(game_dir.path) as b:
        a.lock()
        assert a.locked and not b.locked
        with pytest.raises(zarn.GameError) as raised:
            b.write_planet(b.planet(1))
        assert raised.value.errno == errno.EWOULDBLOCK
        with pytest.raises(zarn.GameError):
            b.lock()
        planet = a.planet(1)
        planet.fc = "AAA"
        a.write_planet(planet)
        a.unlock()
        planet = b.planet(2)
        planet.fc = "BBB"
        b.write_planet(planet)
        assert not b.locked
    with zarn.Game(game_dir.path) as g:
        assert (g.planet(1).fc, g.planet(2).fc) == ("AAA", "BBB")


def test_the_end_of_a_with_statement_closes_the_game(game_dir):
    with zarn.Game(game_dir.path) as g:
        g.lock()
        assert not g.closed
    assert g.closed
    with zarn.Game(game_dir.path) as again:
        again.lock()  # the lock went with the first
    with pytest.raises(KeyError):
        with zarn.Game(game_dir.path) as g:
            raise KeyError("inside")
    assert g.closed
