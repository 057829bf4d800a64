"""Type stubs of the module zarn: the data files of a game directory.

Texts are str, each byte of the file one character (Latin-1). A record class takes its fields as
keyword arguments, compares equal to another of its class with the same fields, copies and
pickles; its fields may be set, but none added. _fields names them in order.
"""

import os
from typing import ClassVar, Iterator, Literal, Optional, Sequence, Tuple, Union, overload

__version__: str
PLANET_COUNT: int
SHIP_COUNT: int

class GameError(OSError):
    """A game file that cannot be opened, read, written, flushed or locked, or must not be used.

    errno is the system's error number (None where there is none), filename the file's path.
    Raised by replace_fcs, changes holds the changes made before the failure.
    """

    changes: list[Tuple[str, int, str, str, str]]

class BuildAmount:
    _fields: ClassVar[Tuple[str, ...]]
    amount1: int
    amount2: int
    amount3: int
    amount4: int
    def __init__(self, *, amount1: int = ..., amount2: int = ..., amount3: int = ...,
                 amount4: int = ...) -> None: ...
    def total(self) -> int:
        """The sum of the minerals, amount2 to amount4."""

class Cargo:
    _fields: ClassVar[Tuple[str, ...]]
    amount0: int
    amount1: int
    amount2: int
    amount3: int
    amount4: int
    amount5: int
    amount6: int
    def __init__(self, *, amount0: int = ..., amount1: int = ..., amount2: int = ...,
                 amount3: int = ..., amount4: int = ..., amount5: int = ...,
                 amount6: int = ...) -> None: ...
    def total(self) -> int:
        """The sum of amount2 to amount6."""

class Resources:
    _fields: ClassVar[Tuple[str, ...]]
    amount0: int
    amount2: int
    amount3: int
    amount4: int
    def __init__(self, *, amount0: int = ..., amount2: int = ..., amount3: int = ...,
                 amount4: int = ...) -> None: ...
    def total(self) -> int:
        """The sum of all four amounts."""

class PlanetPosition:
    _fields: ClassVar[Tuple[str, ...]]
    x: int
    y: int
    def __init__(self, *, x: int = ..., y: int = ...) -> None: ...

class PlanetCoords:
    """A record of xyplan.dat."""

    _fields: ClassVar[Tuple[str, ...]]
    x: int
    y: int
    extra: int
    def __init__(self, *, x: int = ..., y: int = ..., extra: int = ...) -> None: ...

class HullSpec:
    """A record of hullspec.dat."""

    _fields: ClassVar[Tuple[str, ...]]
    name: str
    word30: int
    word32: int
    cost: BuildAmount
    word40: int
    word42: int
    word44: int
    word46: int
    word48: int
    word50: int
    word52: int
    word54: int
    word56: int
    def __init__(self, **fields: object) -> None: ...

class EngineSpec:
    """A record of engspec.dat; dwords30[1] to dwords30[9] are the file's, dwords30[0] is 0."""

    _fields: ClassVar[Tuple[str, ...]]
    name: str
    cost: BuildAmount
    word28: int
    dwords30: Tuple[int, ...]
    def __init__(self, **fields: object) -> None: ...

class BeamSpec:
    """A record of beamspec.dat."""

    _fields: ClassVar[Tuple[str, ...]]
    name: str
    cost: BuildAmount
    word28: int
    word30: int
    word32: int
    word34: int
    def __init__(self, **fields: object) -> None: ...

class TorpSpec:
    """A record of torpspec.dat."""

    _fields: ClassVar[Tuple[str, ...]]
    name: str
    word20: int
    cost: BuildAmount
    word30: int
    word32: int
    word34: int
    word36: int
    def __init__(self, **fields: object) -> None: ...

class Planet:
    """A planet of pdata.hst: slot is its place in the file (1 to 500), number the stored field.

    position and name are read with enrich_planets, and are None otherwise; never written.
    """

    _fields: ClassVar[Tuple[str, ...]]
    slot: int
    position: Optional[PlanetPosition]
    name: Optional[str]
    word0: int
    number: int
    fc: str
    word7: int
    word9: int
    word11: int
    cargo: Cargo
    resources: Resources
    resources2: Resources
    word65: int
    word67: int
    short69: int
    short71: int
    word73: int
    long75: int
    word79: int
    word81: int
    word83: int
    def __init__(self, **fields: object) -> None: ...

class Ship:
    """A ship slot of ship.hst, whatever its owner (0: no ship); slot is its place, 1 to 500.

    hull, engine, beam and torpedo are read with enrich_ships, and are None otherwise.
    """

    _fields: ClassVar[Tuple[str, ...]]
    slot: int
    word0: int
    owner: int
    fc: str
    word7: int
    short9: int
    short11: int
    word13: int
    word15: int
    engineType: int
    hullType: int
    beamType: int
    beamCount: int
    word25: int
    torpedoType: int
    word29: int
    launcherCount: int
    word33: int
    word35: int
    word37: int
    word39: int
    word41: int
    name: str
    cargo: Cargo
    cargo2: Cargo
    word87: int
    cargo3: Cargo
    word101: int
    word103: int
    hull: Optional[HullSpec]
    engine: Optional[EngineSpec]
    beam: Optional[BeamSpec]
    torpedo: Optional[TorpSpec]
    def __init__(self, **fields: object) -> None: ...

class Planets(Sequence[Planet]):
    """The 500 planets of a game: item i is planet i + 1."""

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Planet: ...
    @overload
    def __getitem__(self, index: slice) -> list[Planet]: ...
    def __iter__(self) -> Iterator[Planet]: ...

class Ships(Sequence[Ship]):
    """The 500 ship slots of a game: item i is slot i + 1."""

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Ship: ...
    @overload
    def __getitem__(self, index: slice) -> list[Ship]: ...
    def __iter__(self) -> Iterator[Ship]: ...

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class Game:
    """A game directory; a context manager whose end finishes the writes and closes it.

    pdata.hst and ship.hst are each read once, when their records are first asked for.
    """

    def __init__(self, path: _Path, enrich_planets: bool = False,
                 enrich_ships: bool = False) -> None: ...
    @property
    def path(self) -> Union[str, bytes]: ...
    @property
    def closed(self) -> bool: ...
    @property
    def locked(self) -> bool: ...
    @property
    def planets(self) -> Planets: ...
    @property
    def ships(self) -> Ships: ...
    def planet(self, number: int) -> Planet: ...
    def ship(self, number: int) -> Ship: ...
    def write_planet(self, planet: Planet) -> None:
        """Writes planet.slot from planet, in one positioned write, with the game's lock held."""
    def write_ship(self, ship: Ship) -> None:
        """Writes ship.slot from ship, in one positioned write, with the game's lock held."""
    def lock(self) -> None:
        """Takes the game's lock without waiting; GameError (EWOULDBLOCK) when it is held."""
    def unlock(self) -> None: ...
    def close(self) -> None:
        """Flushes what was written, checks each file written, lets go of the lock; GameError."""
    def __enter__(self) -> "Game": ...
    def __exit__(self, *exc: object) -> Literal[False]: ...
    def read_hull_spec(self, number: int) -> HullSpec: ...
    def read_engine_spec(self, number: int) -> EngineSpec: ...
    def read_beam_spec(self, number: int) -> BeamSpec: ...
    def read_torp_spec(self, number: int) -> TorpSpec: ...
    def load_hull_specs(self) -> list[HullSpec]: ...
    def load_engine_specs(self) -> list[EngineSpec]: ...
    def load_beam_specs(self) -> list[BeamSpec]: ...
    def load_torp_specs(self) -> list[TorpSpec]: ...
    def read_true_hull_slot(self, slot: int, row: int) -> int: ...
    def load_true_hull_row(self, row: int) -> list[int]: ...
    def read_planet_coords(self, number: int) -> PlanetCoords: ...
    def load_planet_coords(self) -> list[PlanetCoords]: ...
    def read_planet_name(self, number: int) -> str: ...
    def load_planet_names(self) -> list[str]: ...
    def write_planet_coords(self, number: int, coords: PlanetCoords) -> None: ...
    def write_planet_name(self, number: int, name: str) -> None: ...

def replace_fcs(
    game: Game,
    codes: Union[bytes, bytearray, memoryview, Sequence[Union[str, bytes]], None],
    dry_run: bool = False,
    seed: Optional[int] = None,
    log: bool = True,
) -> list[Tuple[str, int, str, str, str]]:
    """The zarn command's job on game; returns (kind, number, code, old_fc, new_fc) per change."""

def run_seed(now: int) -> int:
    """The seed of a run of the zarn command started at now (seconds since 1970)."""
