// The Python module zarn: a game directory as zarn.Game, its planets and ships as Python
// objects (python/records.h), its static data, and the command's job as zarn.replace_fcs, run by
// the code fixer's own RunJob.
//
// Errors are exceptions: zarn.GameError (an OSError with errno and filename) for a file's
// failure, MemoryError when memory runs out (XString's no-memory handler throws, so that nothing
// ends the interpreter), IndexError, TypeError and ValueError for what a call is given. Nothing
// is printed.
//
// Threads: a call that reads or writes files (a load, a write, replace_fcs, close, the static
// data) runs without the GIL, so that other threads run meanwhile, two Games on two threads at
// once. Each Game has a lock of its own that every call on it holds while it works on the C++
// Game and no Python code runs: calls on one Game from several threads take turns, as the
// library's Game asks, and no such lock is waited for with the GIL held.
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/code_fixer.h"
#include "python/records.h"
#include "zarn/gamefiles/status.h"
#include "zarn/records/amounts.h"
#include "zarn/records/game.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"
#include "zarn/version.h"

namespace py = pybind11;

namespace {

using zarn::Status;

PyObject *game_error = nullptr;  // zarn.GameError, made at the import

[[noreturn]] void ThrowNoMemory() {
  throw std::bad_alloc();
}

// The C++ runtime keeps its exception state in thread-local storage, which the loader gives a
// module loaded at run time on the thread's first use, and the loader ends the process when it
// cannot: the first exception thrown on a thread would be the one that memory running out
// throws. Every call of the module has its thread's storage made first, while memory is there.
void PrepareThread() {
  // Kept in a volatile: the call is declared pure, and an unused result would drop it.
  volatile int pending = std::uncaught_exceptions();
  static_cast<void>(pending);
  zarn::Minerals::scratch = 0;
}

// A new reference from records.h as an object, or the Python exception it set.
py::object Steal(PyObject *object) {
  if (object == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(object);
}

// A game as the module holds it: the library's Game (null once closed), and the lock that every
// call on it holds while it works on it.
struct GameHandle {
  std::unique_ptr<zarn::Game> game;
  py::object path;        // as given, after os.fspath
  std::string directory;  // its bytes, as the file system takes them
  bool enrich_planets = false;
  bool enrich_ships = false;
  std::mutex mutex;
};

// The Game of a handle whose lock is held; ValueError once it is closed. Throws no Python
// exception object, so that it may be called without the GIL.
zarn::Game &OpenGame(GameHandle &handle) {
  if (handle.game == nullptr) {
    throw py::value_error("the game is closed");
  }
  return *handle.game;
}

// Holds a Game's lock, with the GIL, for a call that works in memory alone: taken at once where
// no other thread has it, else waited for without the GIL.
class Hold {
 public:
  explicit Hold(GameHandle &handle) : lock_((PrepareThread(), handle.mutex), std::try_to_lock) {
    if (!lock_.owns_lock()) {
      py::gil_scoped_release released;
      lock_.lock();
    }
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

// Runs `call` on the Game without the GIL, its lock held: a call that reads or writes files.
template <typename Call>
auto WithoutGil(GameHandle &handle, Call call) {
  PrepareThread();
  py::gil_scoped_release released;
  std::lock_guard<std::mutex> hold(handle.mutex);
  return call(OpenGame(handle));
}

// The path of the game file `file` ("" for none) as Python names paths: the directory as given,
// "/" and the name.
py::object FilePath(const GameHandle &handle, const std::string &file) {
  if (file.empty()) {
    return py::none();
  }
  const std::string path = handle.directory + "/" + file;
  return Steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
}

// zarn.GameError(errno, text, filename), None for no errno or file.
py::object GameError(const GameHandle &handle, int error, const std::string &text,
                     const std::string &file) {
  py::object number = error != 0 ? py::object(py::int_(error)) : py::object(py::none());
  return Steal(PyObject_CallFunctionObjArgs(game_error, number.ptr(), py::str(text).ptr(),
                                            FilePath(handle, file).ptr(), nullptr));
}

[[noreturn]] void Raise(const py::object &exception) {
  PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

// The exception of a failed call of the library's Game.
[[noreturn]] void Raise(const GameHandle &handle, const Status &status) {
  if (status.IsNoMemory()) {
    throw std::bad_alloc();
  }
  if (status.code() == Status::Code::kInvalidArgument) {
    throw py::value_error(status.ToString());
  }
  // A lock another run holds is what flock said of it.
  const int error = status.IsBusy() && status.error() == 0 ? EWOULDBLOCK : status.error();
  Raise(GameError(handle, error, status.message(), status.file()));
}

// A record number of a file of `count` records, checked.
int Number(const py::handle &number, int count, const char *what) {
  if (!PyLong_Check(number.ptr())) {
    throw py::type_error(std::string(what) + " must be an int");
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0 || value < 1 || value > count) {
    throw py::index_error(std::string(what) + " must be 1 to " + std::to_string(count) + ", not " +
                          py::repr(number).cast<std::string>());
  }
  return static_cast<int>(value);
}

// A record as a Python object, and back, for either kind.
PyObject *RecordObject(int slot, zarn::Planet &planet, const GameHandle &handle) {
  return zarn_python::PlanetObject(slot, planet, handle.enrich_planets);
}
PyObject *RecordObject(int slot, zarn::Ship &ship, const GameHandle &handle) {
  return zarn_python::ShipObject(slot, ship, handle.enrich_ships);
}
bool RecordFrom(PyObject *object, int *slot, zarn::Planet *planet) {
  return zarn_python::PlanetFrom(object, slot, planet);
}
bool RecordFrom(PyObject *object, int *slot, zarn::Ship *ship) {
  return zarn_python::ShipFrom(object, slot, ship);
}

// Loads the table of the planets or the ships unless it is loaded, the Game's lock held.
template <bool Ships>
Status Loaded(zarn::Game &game) {
  zarn::RecordTable &table = Ships ? static_cast<zarn::RecordTable &>(game.ships())
                                   : static_cast<zarn::RecordTable &>(game.planets());
  if (table.loaded()) {
    return Status();
  }
  return Ships ? game.LoadShips() : game.LoadPlanets();
}

// The records of the planets (Ships false) or ships, numbers `first` to `last`: read with the
// Game's lock held, then made into Python objects.
template <bool Ships>
py::list ReadRecords(GameHandle &handle, int first, int last) {
  using Record = std::conditional_t<Ships, zarn::Ship, zarn::Planet>;
  std::vector<Record> records(static_cast<size_t>(last - first + 1));
  Status status;
  {
    Hold hold(handle);
    zarn::Game &game = OpenGame(handle);
    if (!(Ships ? game.ships().loaded() : game.planets().loaded())) {
      py::gil_scoped_release released;
      status = Loaded<Ships>(game);
    }
    for (int n = first; status.ok() && n <= last; ++n) {
      Record &record = records[static_cast<size_t>(n - first)];
      if constexpr (Ships) {
        status = game.ReadShip(n, &record);
      } else {
        status = game.ReadPlanet(n, &record);
      }
    }
  }
  if (!status.ok()) {
    Raise(handle, status);
  }
  py::list list(records.size());
  for (int n = first; n <= last; ++n) {
    Record &record = records[static_cast<size_t>(n - first)];
    PyList_SET_ITEM(list.ptr(), n - first, Steal(RecordObject(n, record, handle)).release().ptr());
  }
  return list;
}

template <bool Ships>
py::object ReadRecord(GameHandle &handle, const py::handle &number) {
  const int n = Number(number, Ships ? zarn::kShipCount : zarn::kPlanetCount,
                       Ships ? "a ship's number" : "a planet's number");
  return py::object(ReadRecords<Ships>(handle, n, n)[0]);
}

// Runs the write `write` with the game's lock held: taken for it, unless the Game holds it, and
// given back after.
template <typename Write>
Status UnderGameLock(zarn::Game &game, Write write) {
  const bool take = !game.locked();
  if (take) {
    const Status locked = game.Lock("zarn.log");
    if (!locked.ok()) {
      return locked;
    }
  }
  const Status written = write();
  if (take) {
    game.Unlock();
  }
  return written;
}

template <bool Ships>
void WriteRecord(GameHandle &handle, const py::handle &object) {
  using Record = std::conditional_t<Ships, zarn::Ship, zarn::Planet>;
  Record record;
  int slot = 0;
  if (!RecordFrom(object.ptr(), &slot, &record)) {
    throw py::error_already_set();
  }
  Number(py::int_(slot), Ships ? zarn::kShipCount : zarn::kPlanetCount,
         Ships ? "Ship.slot" : "Planet.slot");
  const Status status = WithoutGil(handle, [&](zarn::Game &game) {
    Status loaded = Loaded<Ships>(game);
    if (!loaded.ok()) {
      return loaded;
    }
    return UnderGameLock(game, [&] {
      if constexpr (Ships) {
        return game.WriteShip(slot, record);
      } else {
        return game.WritePlanet(slot, record);
      }
    });
  });
  if (!status.ok()) {
    Raise(handle, status);
  }
}

// A sequence of the 500 planets or ships of a game: item i is record i + 1, read when asked
// for; a slice and an iteration read their records at once.
template <bool Ships>
struct RecordsView {
  std::shared_ptr<GameHandle> handle;
};

template <bool Ships>
void AddView(py::module_ &m, const char *name, const char *doc) {
  constexpr int kCount = Ships ? zarn::kShipCount : zarn::kPlanetCount;
  using View = RecordsView<Ships>;
  py::class_<View>(m, name, doc)
      .def("__len__", [](const View &) { return kCount; })
      .def(
          "__getitem__",
          [](View &view, long long index) {
            if (index < 0) {
              index += kCount;
            }
            if (index < 0 || index >= kCount) {
              throw py::index_error(std::string(Ships ? "ship" : "planet") + " index out of range");
            }
            const int n = static_cast<int>(index) + 1;
            return py::object(ReadRecords<Ships>(*view.handle, n, n)[0]);
          })
      .def("__getitem__",
           [](View &view, const py::slice &slice) {
             size_t start = 0, stop = 0, step = 0, length = 0;
             if (!slice.compute(kCount, &start, &stop, &step, &length)) {
               throw py::error_already_set();
             }
             py::list all = ReadRecords<Ships>(*view.handle, 1, kCount);
             py::list items(length);
             for (size_t i = 0; i < length; ++i) {
               items[i] = all[start + i * step];
             }
             return items;
           })
      .def("__iter__",
           [](View &view) { return py::iter(ReadRecords<Ships>(*view.handle, 1, kCount)); })
      .def("__repr__", [](const View &) {
        return std::string("<the ") + std::to_string(kCount) + (Ships ? " ships" : " planets") +
               " of a zarn.Game>";
      });
  py::module_::import("collections.abc").attr("Sequence").attr("register")(m.attr(name));
}

// The job's mode for Python: its changes and its first error are kept, and nothing is printed.
template <typename Base>
class KeepingRun : public Base {
 public:
  using Base::Base;

  void Console(const char *, size_t) override {}
  void Changed(const Change &change) override { changes.push_back(change); }
  void Error(const char *text, const Status &cause) override {
    if (!failed) {
      failed = true;
      error_text = text;
      error_cause = cause;
    }
  }

  std::vector<Change> changes;
  bool failed = false;
  std::string error_text;
  Status error_cause;
};

// The code list that replace_fcs hands to the job: the bytes given, or a list of the codes given,
// one a line after an empty first line (so that no code is read as a byte-order mark).
std::optional<std::string> CodeList(const py::object &codes) {
  if (codes.is_none()) {
    return std::nullopt;
  }
  if (PyUnicode_Check(codes.ptr())) {
    throw py::type_error(
        "codes must be the bytes of a code list or a sequence of codes, not a str (which would "
        "be a code of each character): give [code] for one code");
  }
  if (PyObject_CheckBuffer(codes.ptr())) {
    return std::string(Steal(PyBytes_FromObject(codes.ptr())).cast<py::bytes>());
  }
  std::string list = "\n";
  for (const py::handle code : codes) {
    std::string text;
    if (PyBytes_Check(code.ptr())) {
      text = py::bytes(py::reinterpret_borrow<py::object>(code));
    } else {
      zarn::XString held;
      if (!zarn_python::TextFrom(code.ptr(), "a code", &held)) {
        throw py::error_already_set();
      }
      text = static_cast<const char *>(held);
    }
    if (text.empty() || text.size() > 3 ||
        text.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) {
      throw py::value_error("a code has one to three characters, none of them NUL, CR or LF, not " +
                            py::repr(code).cast<std::string>());
    }
    list += text + "\n";
  }
  return list;
}

py::object ChangeTuple(const Change &change) {
  const auto text = [](const FCText &fc) {
    return Steal(zarn_python::TextObject(fc.text, strlen(fc.text)));
  };
  return py::make_tuple(change.kind, change.number, text(change.code), text(change.old_fc),
                        text(change.new_fc));
}

// The stream of a code list in memory, closed at the end of the job.
struct StreamCloser {
  void operator()(FILE *stream) const { fclose(stream); }
};

py::list ReplaceFCs(GameHandle &handle, const py::object &codes, bool dry_run,
                    const py::object &seed_object, bool log) {
  PrepareThread();
  const std::optional<std::string> list = CodeList(codes);
  std::optional<uint32_t> seed;
  if (!seed_object.is_none()) {
    if (!PyLong_Check(seed_object.ptr())) {
      throw py::type_error("seed must be an int or None");
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(seed_object.ptr(), &overflow);
    if (overflow != 0 || value < 0 || value > UINT32_MAX) {
      throw py::value_error("seed must be 0 to 4294967295, the generator's seed");
    }
    seed = static_cast<uint32_t>(value);
  }
  std::unique_ptr<FILE, StreamCloser> stream;
  if (list) {
    // fmemopen takes no empty buffer everywhere; an empty list and one empty line give no code
    // alike.
    stream.reset(fmemopen(const_cast<char *>(list->empty() ? "\n" : list->data()),
                          list->empty() ? 1 : list->size(), "r"));
    if (stream == nullptr) {
      throw std::bad_alloc();
    }
  }

  KeepingRun<LiveRun> live(kLogVersionLine);
  KeepingRun<UnloggedRun> unlogged;
  KeepingRun<DryRun> dry;
  RunMode &mode = dry_run ? static_cast<RunMode &>(dry)
                  : log   ? static_cast<RunMode &>(live)
                          : static_cast<RunMode &>(unlogged);
  const auto kept = [&](auto &&use) {
    return dry_run ? use(dry) : log ? use(live) : use(unlogged);
  };
  // The failure before the job: of the writes made so far, or of the game's lock.
  Status before;
  bool unlockable = false;  // a directory that cannot be locked, where the run needs the lock
  int status = 0;
  WithoutGil(handle, [&](zarn::Game &game) {
    // The job loads the tables again: what was written to them is finished first.
    before = game.Finish();
    if (!before.ok()) {
      return 0;
    }
    bool took = false;
    if (mode.TakesLock() && !game.locked()) {
      // As the run needs it: a run that writes its log holds it under the lock.
      const Status locked = mode.TryLock(game);
      if (locked.ok()) {
        took = true;
      } else if (locked.IsBusy() || !mode.MayGoUnlocked()) {
        before = locked;
        unlockable = !locked.IsBusy() && !locked.IsNoMemory();
        return 0;
      }
    }
    try {
      status = RunJob(game, mode, stream.get(), seed);
    } catch (...) {
      // As the command ends when memory runs out: the log as it stands.
      mode.log().Abandon();
      if (took) {
        game.Unlock();
      }
      throw;
    }
    if (!mode.End()) {
      status = 1;
    }
    if (took) {
      game.Unlock();
    }
    return 0;
  });
  if (unlockable) {
    // The command's words for a game directory that cannot even be locked.
    Raise(GameError(handle, before.error(), "Cannot open \"zarn.log\"", "zarn.log"));
  }
  if (!before.ok()) {
    Raise(handle, before);
  }
  py::list changes;
  kept([&](auto &run) {
    for (const Change &change : run.changes) {
      changes.append(ChangeTuple(change));
    }
    return 0;
  });
  if (status != 0) {
    py::object exception = kept([&](auto &run) {
      std::string text = run.error_text;
      if (text.rfind("Error: ", 0) == 0) {
        text.erase(0, 7);
      }
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
      }
      const Status &cause = run.error_cause;
      if (cause.message()[0] != '\0') {
        text += std::string(": ") + cause.message();
      }
      return GameError(handle, cause.error(), text, cause.file());
    });
    exception.attr("changes") = changes;
    Raise(exception);
  }
  return changes;
}

// The directory's bytes from a path (str, bytes or os.PathLike), as open() takes it.
std::string DirectoryBytes(const py::object &path) {
  py::object bytes = py::module_::import("os").attr("fsencode")(path);
  const std::string directory = py::bytes(bytes);
  if (directory.find('\0') != std::string::npos) {
    throw py::value_error("embedded null byte in the game's path");
  }
  return directory;
}

// The static data: a record of a file, or a whole table (element 0 left out).
template <typename Value, typename Read, typename Make>
py::object ReadStatic(GameHandle &handle, Read read, Make make) {
  Value value;
  const Status status = WithoutGil(handle, [&](zarn::Game &game) { return read(game, &value); });
  if (!status.ok()) {
    Raise(handle, status);
  }
  return make(value);
}

template <typename Value, typename Load, typename Make>
py::list LoadStatic(GameHandle &handle, int count, Load load, Make make) {
  std::unique_ptr<Value[]> table;
  const Status status = WithoutGil(handle, [&](zarn::Game &game) { return load(game, &table); });
  if (!status.ok()) {
    Raise(handle, status);
  }
  py::list list(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) {
    list[static_cast<size_t>(n - 1)] = make(table[n]);
  }
  return list;
}

py::object Text(const zarn::XString &text) {
  return Steal(zarn_python::TextObject(text, static_cast<size_t>(text.GetLength())));
}

void Close(GameHandle &handle) {
  Status status;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> hold(handle.mutex);
    if (handle.game != nullptr) {
      status = handle.game->Finish();
      handle.game.reset();
    }
  }
  if (!status.ok()) {
    Raise(handle, status);
  }
}

const char kGameDoc[] =
    "Game(path, enrich_planets=False, enrich_ships=False)\n\n"
    "A game directory. Opening it reads nothing: pdata.hst and ship.hst are each read once, in "
    "one read, when their records are first asked for, and every record is decoded from those "
    "bytes. enrich_planets adds each planet's position and name from xyplan.dat and planet.nm, "
    "enrich_ships each ship's specifications. Used in a with statement, the game is closed at "
    "its end: what was written is flushed to the device and each file written checked to be "
    "still the one under its name, and GameError is raised if that fails. Any number of Games "
    "may be open at once, on one directory too.";

}  // namespace

PYBIND11_MODULE(zarn, m) {
  m.doc() =
      "The data files of a game directory: planets and ships (pdata.hst, ship.hst) read and "
      "written back record by record, the static data files, and replace_fcs, the job of the "
      "zarn command. Texts are str, each byte one character (Latin-1).";
  // The library's strings tell the module of memory that runs out by throwing, never by ending
  // the interpreter; the Game's calls turn it into their kNoMemory.
  zarn::SetNoMemoryHandler(ThrowNoMemory);
  PrepareThread();
  if (!zarn_python::AddRecordTypes(m.ptr())) {
    throw py::error_already_set();
  }
  game_error = PyErr_NewExceptionWithDoc(
      "zarn.GameError",
      "A game file that cannot be opened, read, written, flushed or locked, or that must not be "
      "used (a link, another of the game's files, no longer the file read). An OSError: errno is "
      "the system's error number (None where there is none), filename the file's path. Raised by "
      "replace_fcs, it also has changes: the changes made before the failure.",
      PyExc_OSError, nullptr);
  if (game_error == nullptr) {
    throw py::error_already_set();
  }
  m.add_object("GameError", py::handle(game_error));
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) {
        std::rethrow_exception(thrown);
      }
    } catch (const NoMemoryReport &report) {
      PyErr_Format(PyExc_MemoryError, "no memory for %s (%s)", report.what, report.where);
    }
  });
  m.attr("__version__") = ZARN_VERSION_STRING;
  m.attr("PLANET_COUNT") = zarn::kPlanetCount;
  m.attr("SHIP_COUNT") = zarn::kShipCount;

  AddView<false>(m, "Planets",
                 "The 500 planets of a game: item i is planet i + 1 (a zarn.Planet).");
  AddView<true>(m, "Ships", "The 500 ship slots of a game: item i is slot i + 1 (a zarn.Ship).");

  py::class_<GameHandle, std::shared_ptr<GameHandle>>(m, "Game", kGameDoc)
      .def(py::init([](const py::object &path, bool enrich_planets, bool enrich_ships) {
             auto handle = std::make_shared<GameHandle>();
             handle->path = py::module_::import("os").attr("fspath")(path);
             handle->directory = DirectoryBytes(handle->path);
             handle->enrich_planets = enrich_planets;
             handle->enrich_ships = enrich_ships;
             zarn::GameOptions options;
             options.enrich_planets = enrich_planets;
             options.enrich_ships = enrich_ships;
             const Status status =
                 zarn::Game::Open(handle->directory.c_str(), options, &handle->game);
             if (!status.ok()) {
               Raise(*handle, status);
             }
             return handle;
           }),
           py::arg("path"), py::arg("enrich_planets") = false, py::arg("enrich_ships") = false)
      .def_property_readonly(
          "path", [](const GameHandle &handle) { return handle.path; },
          "The game directory as given.")
      .def_property_readonly(
          "closed",
          [](GameHandle &handle) {
            Hold hold(handle);
            return handle.game == nullptr;
          },
          "Whether the game is closed; every call but close then raises ValueError.")
      .def_property_readonly(
          "locked",
          [](GameHandle &handle) {
            Hold hold(handle);
            return OpenGame(handle).locked();
          },
          "Whether this Game holds the game's lock (see lock()).")
      .def_property_readonly(
          "planets",
          [](const std::shared_ptr<GameHandle> &handle) { return RecordsView<false>{handle}; },
          "The 500 planets, a sequence: planets[0] is planet 1. Each item is read from the table "
          "when it is asked for, a new Planet each time.")
      .def_property_readonly(
          "ships",
          [](const std::shared_ptr<GameHandle> &handle) { return RecordsView<true>{handle}; },
          "The 500 ship slots, a sequence: ships[0] is slot 1, whatever its owner.")
      .def("planet", &ReadRecord<false>, py::arg("number"),
           "planet(number) -> Planet\n\nPlanet `number`, 1 to 500; IndexError outside.")
      .def("ship", &ReadRecord<true>, py::arg("number"),
           "ship(number) -> Ship\n\nShip slot `number`, 1 to 500; IndexError outside.")
      .def("write_planet", &WriteRecord<false>, py::arg("planet"),
           "write_planet(planet)\n\nWrites the whole record planet.slot from `planet`, in one "
           "positioned write into the very pdata.hst that was read, with the game's lock held "
           "(taken for the write unless lock() holds it). A write that fails puts back what "
           "landed; GameError then. A text is cut to its field, and one that ends in white "
           "space comes back without it, as the library reads it.")
      .def("write_ship", &WriteRecord<true>, py::arg("ship"),
           "write_ship(ship)\n\nThe same for ship.slot in ship.hst.")
      .def(
          "lock",
          [](GameHandle &handle) {
            const Status status =
                WithoutGil(handle, [](zarn::Game &game) { return game.Lock("zarn.log"); });
            if (!status.ok()) {
              Raise(handle, status);
            }
          },
          "lock()\n\nTakes the game's lock, at which runs of zarn take turns, without waiting: "
          "GameError (errno EWOULDBLOCK) when another run, or another Game, holds it. Held "
          "until unlock() or close(); the writes of this Game then take it no more.")
      .def(
          "unlock",
          [](GameHandle &handle) {
            WithoutGil(handle, [](zarn::Game &game) {
              game.Unlock();
              return 0;
            });
          },
          "unlock()\n\nLets go of the game's lock.")
      .def("close", &Close,
           "close()\n\nFinishes what was written (flushed to the device, each file checked to "
           "be still the one under its name), lets go of the lock and closes the game; "
           "GameError when the finishing fails. Closing a closed game does nothing.")
      .def("__enter__", [](const std::shared_ptr<GameHandle> &handle) { return handle; })
      .def("__exit__",
           [](GameHandle &handle, const py::args &) {
             Close(handle);
             return false;
           })
      .def("__repr__",
           [](GameHandle &handle) {
             return "zarn.Game(" + py::repr(handle.path).cast<std::string>() + ")";
           })
      .def(
          "read_hull_spec",
          [](GameHandle &handle, const py::handle &number) {
            const int n = Number(number, zarn::kHullSpecCount, "a hull's number");
            return ReadStatic<zarn::HullSpec>(
                handle,
                [n](zarn::Game &game, zarn::HullSpec *hull) { return game.ReadHullSpec(n, hull); },
                [](zarn::HullSpec &hull) { return Steal(zarn_python::HullSpecObject(hull)); });
          },
          py::arg("number"),
          "read_hull_spec(number) -> HullSpec\n\nHull `number` (1 to 120) of hullspec.dat.")
      .def(
          "read_engine_spec",
          [](GameHandle &handle, const py::handle &number) {
            const int n = Number(number, zarn::kEngineSpecCount, "an engine's number");
            return ReadStatic<zarn::EngineSpec>(
                handle,
                [n](zarn::Game &game, zarn::EngineSpec *engine) {
                  return game.ReadEngineSpec(n, engine);
                },
                [](zarn::EngineSpec &engine) {
                  return Steal(zarn_python::EngineSpecObject(engine));
                });
          },
          py::arg("number"),
          "read_engine_spec(number) -> EngineSpec\n\nEngine `number` (1 to 9) of engspec.dat.")
      .def(
          "read_beam_spec",
          [](GameHandle &handle, const py::handle &number) {
            const int n = Number(number, zarn::kBeamSpecCount, "a beam's number");
            return ReadStatic<zarn::BeamSpec>(
                handle,
                [n](zarn::Game &game, zarn::BeamSpec *beam) { return game.ReadBeamSpec(n, beam); },
                [](zarn::BeamSpec &beam) { return Steal(zarn_python::BeamSpecObject(beam)); });
          },
          py::arg("number"),
          "read_beam_spec(number) -> BeamSpec\n\nBeam `number` (1 to 10) of beamspec.dat.")
      .def(
          "read_torp_spec",
          [](GameHandle &handle, const py::handle &number) {
            const int n = Number(number, zarn::kTorpSpecCount, "a torpedo's number");
            return ReadStatic<zarn::TorpSpec>(
                handle,
                [n](zarn::Game &game, zarn::TorpSpec *torpedo) {
                  return game.ReadTorpSpec(n, torpedo);
                },
                [](zarn::TorpSpec &torpedo) {
                  return Steal(zarn_python::TorpSpecObject(torpedo));
                });
          },
          py::arg("number"),
          "read_torp_spec(number) -> TorpSpec\n\nTorpedo `number` (1 to 10) of torpspec.dat.")
      .def(
          "load_hull_specs",
          [](GameHandle &handle) {
            return LoadStatic<zarn::HullSpec>(
                handle, zarn::kHullSpecCount,
                [](zarn::Game &game, std::unique_ptr<zarn::HullSpec[]> *table) {
                  return game.LoadHullSpecs(table);
                },
                [](zarn::HullSpec &hull) { return Steal(zarn_python::HullSpecObject(hull)); });
          },
          "load_hull_specs() -> list[HullSpec]\n\nThe 120 hulls of hullspec.dat: item i is hull i "
          "+ 1.")
      .def(
          "load_engine_specs",
          [](GameHandle &handle) {
            return LoadStatic<zarn::EngineSpec>(
                handle, zarn::kEngineSpecCount,
                [](zarn::Game &game, std::unique_ptr<zarn::EngineSpec[]> *table) {
                  return game.LoadEngineSpecs(table);
                },
                [](zarn::EngineSpec &engine) {
                  return Steal(zarn_python::EngineSpecObject(engine));
                });
          },
          "load_engine_specs() -> list[EngineSpec]\n\nThe 9 engines of engspec.dat: item i is "
          "engine i + 1.")
      .def(
          "load_beam_specs",
          [](GameHandle &handle) {
            return LoadStatic<zarn::BeamSpec>(
                handle, zarn::kBeamSpecCount,
                [](zarn::Game &game, std::unique_ptr<zarn::BeamSpec[]> *table) {
                  return game.LoadBeamSpecs(table);
                },
                [](zarn::BeamSpec &beam) { return Steal(zarn_python::BeamSpecObject(beam)); });
          },
          "load_beam_specs() -> list[BeamSpec]\n\nThe 10 beams of beamspec.dat: item i is beam i + "
          "1.")
      .def(
          "load_torp_specs",
          [](GameHandle &handle) {
            return LoadStatic<zarn::TorpSpec>(
                handle, zarn::kTorpSpecCount,
                [](zarn::Game &game, std::unique_ptr<zarn::TorpSpec[]> *table) {
                  return game.LoadTorpSpecs(table);
                },
                [](zarn::TorpSpec &torpedo) {
                  return Steal(zarn_python::TorpSpecObject(torpedo));
                });
          },
          "load_torp_specs() -> list[TorpSpec]\n\nThe 10 torpedoes of torpspec.dat: item i is "
          "torpedo i + 1.")
      .def(
          "read_true_hull_slot",
          [](GameHandle &handle, const py::handle &slot, const py::handle &row) {
            const int s = Number(slot, zarn::kTrueHullSlotCount, "a slot of truehull.dat");
            const int r = Number(row, INT32_MAX, "a row of truehull.dat");
            return ReadStatic<uint16_t>(
                handle,
                [s, r](zarn::Game &game, uint16_t *value) {
                  return game.ReadTrueHullSlot(s, r, value);
                },
                [](uint16_t value) { return py::object(py::int_(value)); });
          },
          py::arg("slot"), py::arg("row"),
          "read_true_hull_slot(slot, row) -> int\n\nSlot `slot` (1 to 20) of row `row` (from 1) of "
          "truehull.dat.")
      .def(
          "load_true_hull_row",
          [](GameHandle &handle, const py::handle &row) {
            const int r = Number(row, INT32_MAX, "a row of truehull.dat");
            return LoadStatic<uint16_t>(
                handle, zarn::kTrueHullSlotCount,
                [r](zarn::Game &game, std::unique_ptr<uint16_t[]> *slots) {
                  return game.LoadTrueHullRow(r, slots);
                },
                [](uint16_t value) { return py::object(py::int_(value)); });
          },
          py::arg("row"),
          "load_true_hull_row(row) -> list[int]\n\nThe 20 slots of row `row` of truehull.dat: item "
          "i is slot i + 1.")
      .def(
          "read_planet_coords",
          [](GameHandle &handle, const py::handle &number) {
            const int n = Number(number, zarn::kPlanetCount, "a planet's number");
            return ReadStatic<zarn::PlanetCoords>(
                handle,
                [n](zarn::Game &game, zarn::PlanetCoords *coords) {
                  return game.ReadPlanetCoords(n, coords);
                },
                [](zarn::PlanetCoords &coords) {
                  return Steal(zarn_python::PlanetCoordsObject(coords));
                });
          },
          py::arg("number"),
          "read_planet_coords(number) -> PlanetCoords\n\nPlanet `number`'s record of xyplan.dat.")
      .def(
          "load_planet_coords",
          [](GameHandle &handle) {
            return LoadStatic<zarn::PlanetCoords>(
                handle, zarn::kPlanetCount,
                [](zarn::Game &game, std::unique_ptr<zarn::PlanetCoords[]> *table) {
                  return game.LoadPlanetCoords(table);
                },
                [](zarn::PlanetCoords &coords) {
                  return Steal(zarn_python::PlanetCoordsObject(coords));
                });
          },
          "load_planet_coords() -> list[PlanetCoords]\n\nThe 500 records of xyplan.dat: item i is "
          "planet i + 1's.")
      .def(
          "read_planet_name",
          [](GameHandle &handle, const py::handle &number) {
            const int n = Number(number, zarn::kPlanetCount, "a planet's number");
            return ReadStatic<zarn::XString>(
                handle,
                [n](zarn::Game &game, zarn::XString *name) { return game.ReadPlanetName(n, name); },
                [](zarn::XString &name) { return Text(name); });
          },
          py::arg("number"),
          "read_planet_name(number) -> str\n\nPlanet `number`'s name in planet.nm.")
      .def(
          "load_planet_names",
          [](GameHandle &handle) {
            return LoadStatic<zarn::XString>(
                handle, zarn::kPlanetCount,
                [](zarn::Game &game, std::unique_ptr<zarn::XString[]> *table) {
                  return game.LoadPlanetNames(table);
                },
                [](zarn::XString &name) { return Text(name); });
          },
          "load_planet_names() -> list[str]\n\nThe 500 names of planet.nm: item i is planet i + "
          "1's.")
      .def(
          "write_planet_coords",
          [](GameHandle &handle, const py::handle &number, const py::handle &coords) {
            const int n = Number(number, zarn::kPlanetCount, "a planet's number");
            zarn::PlanetCoords value;
            if (!zarn_python::PlanetCoordsFrom(coords.ptr(), &value)) {
              throw py::error_already_set();
            }
            const Status status = WithoutGil(
                handle, [&](zarn::Game &game) { return game.WritePlanetCoords(n, value); });
            if (!status.ok()) {
              Raise(handle, status);
            }
          },
          py::arg("number"), py::arg("coords"),
          "write_planet_coords(number, coords)\n\nWrites planet `number`'s record of xyplan.dat in "
          "place.")
      .def(
          "write_planet_name",
          [](GameHandle &handle, const py::handle &number, const py::handle &name) {
            const int n = Number(number, zarn::kPlanetCount, "a planet's number");
            zarn::XString value;
            if (!zarn_python::TextFrom(name.ptr(), "a planet's name", &value)) {
              throw py::error_already_set();
            }
            const Status status = WithoutGil(
                handle, [&](zarn::Game &game) { return game.WritePlanetName(n, value); });
            if (!status.ok()) {
              Raise(handle, status);
            }
          },
          py::arg("number"), py::arg("name"),
          "write_planet_name(number, name)\n\nWrites planet `number`'s name into planet.nm in "
          "place, cut "
          "or padded with spaces to its 20 bytes.");

  m.def(
      "replace_fcs",
      [](GameHandle &game, const py::object &codes, bool dry_run, const py::object &seed,
         bool log) { return ReplaceFCs(game, codes, dry_run, seed, log); },
      py::arg("game"), py::arg("codes"), py::arg("dry_run") = false, py::arg("seed") = py::none(),
      py::arg("log") = true,
      "replace_fcs(game, codes, dry_run=False, seed=None, log=True) -> list\n\n"
      "The job of the zarn command on `game`, run by the very code the command runs: every planet, "
      "then every ship, whose FC begins with a code gets a random FC from 100 to 999, code by "
      "code, each written back at once. `codes` is the bytes of a code list, read as the command "
      "reads zarn.ini, or a sequence of codes of one to three characters (ValueError for an "
      "empty or longer one, or one holding NUL, CR or LF), or None for the game's own zarn.ini. "
      "It takes the game's lock (GameError with errno EWOULDBLOCK, nothing changed, when another "
      "run holds it) and writes zarn.log as the command does, unless log is False; dry_run=True "
      "changes and writes nothing. seed=None seeds from the clock as the command does; an int "
      "(0 to 4294967295) is the generator's seed itself, and run_seed(t) is the seed of a run at "
      "the time t. Returns the changes, in order, as (kind, number, code, old_fc, new_fc) with "
      "kind 'planet' or 'ship'. A failure raises GameError as the command reports it, its "
      "changes attribute holding the changes made before it.");
  m.def(
      "run_seed", [](int64_t now) { return RunSeed(now); }, py::arg("now"),
      "run_seed(now) -> int\n\nThe seed of a run of the zarn command started at `now`, in seconds "
      "since 1970: the time with its lowest bit set, in 32 bits.");
}
