/*
 * Defines the Python classes that stand for the program's C++ record structs and converts between
 * the two in both directions. For each struct an overload of Fields walks its members in a fixed
 * order, and the visitor passed in decides the effect: Describer fills a class's table, Builder
 * fills a new object, Reader checks an object and fills the struct. That order also gives each
 * field its place in the object's array of references, so the three stay in step only by sharing
 * it. AddRecordTypes has to succeed before any object is built or read, because the conversions
 * use the class pointers it stores in the tables. Failure travels as null or false with a Python
 * exception set.
 */
#include "python/records.h"

#include <structmember.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace zarn_python {

namespace {

// An object of a record class: the class's fields, one reference each (null only while it is
// being made, or after a del of the attribute).
struct Record {
  // Stays first, so that a PyObject pointer and a Record pointer to the same object can be cast
  // into each other.
  PyObject ob_base;
  // Indexing past element 0 relies on MakeType giving the class a basic size with room for all its
  // fields.
  PyObject *fields[1];  // as many as the class has
};
// Where field 0 starts. With a 16-byte object header and 8-byte pointers, field 2 lies at 16 + 2 *
// 8 = 32.
constexpr size_t kFieldsOffset = offsetof(Record, fields);

// The pointer is into the object itself and adds no reference, so it is good only while the object
// lives.
PyObject **FieldsOf(PyObject *object) {
  return reinterpret_cast<Record *>(object)->fields;
}

// What a record class is made of and made from.
struct TypeInfo {
  // Serves as the module attribute, as the part of the qualified name after "zarn." and in error
  // messages.
  const char *name;  // "Planet"
  const char *doc;
  // The index in here is the field's index in Record::fields, in _fields and in the pickled state.
  std::vector<const char *> names;
  // A deque, because push_back leaves its existing elements where they are. A vector would move
  // the strings as it grows, and the doc pointers already stored in members would dangle.
  std::deque<std::string> docs;  // the members' docstrings, which the members point into
  std::vector<PyMemberDef> members;
  // Each field's value in a new object: a class of this file means a new object of it.
  std::vector<PyObject *> defaults;
  // Null until MakeType has made the class. It then holds the reference that PyType_FromSpec
  // returned, apart from the one the module takes.
  PyTypeObject *type = nullptr;
};

// In each of these tables only the name and doc are given here; the empty containers are filled by
// Describer, and type by MakeType.
TypeInfo build_amount_info{"BuildAmount",
                           "What a component costs: amount1 (the money) and the minerals amount2 "
                           "to amount4. total() is the sum of the minerals.",
                           {},
                           {},
                           {},
                           {}};
TypeInfo cargo_info{"Cargo",
                    "A planet's or ship's load, amounts of the kinds 0 to 6 (2 to 4 the minerals). "
                    "total() is the sum of the kinds 2 to 6.",
                    {},
                    {},
                    {},
                    {}};
TypeInfo resources_info{"Resources",
                        "A planet's resources, amounts of the kinds 0 and 2 to 4. total() is the "
                        "sum of all four.",
                        {},
                        {},
                        {},
                        {}};
TypeInfo position_info{
    "PlanetPosition", "A planet's place on the map, from xyplan.dat.", {}, {}, {}, {}};
TypeInfo coords_info{
    "PlanetCoords", "A record of xyplan.dat: a planet's x, y and extra word.", {}, {}, {}, {}};
TypeInfo hull_info{"HullSpec", "A record of hullspec.dat.", {}, {}, {}, {}};
TypeInfo engine_info{"EngineSpec",
                     "A record of engspec.dat. dwords30 holds ten values, of which 1 to 9 are "
                     "the file's; element 0 is always 0.",
                     {},
                     {},
                     {},
                     {}};
TypeInfo beam_info{"BeamSpec", "A record of beamspec.dat.", {}, {}, {}, {}};
TypeInfo torp_info{"TorpSpec", "A record of torpspec.dat.", {}, {}, {}, {}};
TypeInfo planet_info{
    "Planet",
    "A planet of pdata.hst as read: slot is its place in the file (1 to 500, where "
    "Game.write_planet writes it back), every other field the record's field of that name "
    "(number is the number stored in the record). Texts are str, each byte one character "
    "(Latin-1). position and name come from xyplan.dat and planet.nm for a Game opened with "
    "enrich_planets=True, and are None otherwise; they are never written.",
    {},
    {},
    {},
    {}};
TypeInfo ship_info{
    "Ship",
    "A ship slot of ship.hst as read, whatever its owner (0: no ship): slot is its place in the "
    "file (1 to 500, where Game.write_ship writes it back), every other field the record's field "
    "of that name. Texts are str, each byte one character (Latin-1). hull, engine, beam and "
    "torpedo are copies of the ship's specifications for a Game opened with enrich_ships=True, "
    "and None otherwise; they are never written.",
    {},
    {},
    {},
    {}};

// InfoOf finds a class only through this list. A class left out could not be created from Python,
// since RecordNew refuses a type without a table, and RecordRepr uses the result unchecked.
TypeInfo *const kAllTypes[] = {&build_amount_info, &cargo_info,  &resources_info, &position_info,
                               &coords_info,       &hull_info,   &engine_info,    &beam_info,
                               &torp_info,         &planet_info, &ship_info};

// Compares for the exact type. Entries whose class is not made yet hold null and so match no real
// type.
const TypeInfo *InfoOf(PyTypeObject *type) {
  for (const TypeInfo *info : kAllTypes) {
    if (info->type == type) {
      return info;
    }
  }
  return nullptr;
}

// Declared without a general definition, so using a struct that has no specialization does not
// build. Planet and Ship have none: their tables are passed by hand.
template <typename T>
TypeInfo &InfoFor();
template <>
TypeInfo &InfoFor<zarn::BuildAmount>() {
  return build_amount_info;
}
template <>
TypeInfo &InfoFor<zarn::Cargo>() {
  return cargo_info;
}
template <>
TypeInfo &InfoFor<zarn::Resources>() {
  return resources_info;
}
template <>
TypeInfo &InfoFor<zarn::PlanetPosition>() {
  return position_info;
}
template <>
TypeInfo &InfoFor<zarn::PlanetCoords>() {
  return coords_info;
}
template <>
TypeInfo &InfoFor<zarn::HullSpec>() {
  return hull_info;
}
template <>
TypeInfo &InfoFor<zarn::EngineSpec>() {
  return engine_info;
}
template <>
TypeInfo &InfoFor<zarn::BeamSpec>() {
  return beam_info;
}
template <>
TypeInfo &InfoFor<zarn::TorpSpec>() {
  return torp_info;
}

// The fields of each class, in their order: the C++ struct's members under their names, each
// with its kind. Three visitors run them: Describer makes the class, Builder an object from the
// struct, Reader the struct from an object.
template <class Io>
void Fields(Io &io, zarn::BuildAmount &cost) {
  // The string is the Python attribute's name. The member is bound by non-const reference since
  // Reader assigns through it, and this also makes the compiler refuse a kind that differs from
  // the member's type, such as Word for an int32_t.
  io.Long("amount1", cost.amount1);
  io.Long("amount2", cost.amount2);
  io.Long("amount3", cost.amount3);
  io.Long("amount4", cost.amount4);
}
template <class Io>
void Fields(Io &io, zarn::Cargo &cargo) {
  io.Long("amount0", cargo.amount0);
  io.Long("amount1", cargo.amount1);
  io.Long("amount2", cargo.amount2);
  io.Long("amount3", cargo.amount3);
  io.Long("amount4", cargo.amount4);
  io.Long("amount5", cargo.amount5);
  io.Long("amount6", cargo.amount6);
}
template <class Io>
void Fields(Io &io, zarn::Resources &resources) {
  // Indexes follow this list and not the digits in the names: without an amount1 here, amount2 is
  // field 1.
  io.Long("amount0", resources.amount0);
  io.Long("amount2", resources.amount2);
  io.Long("amount3", resources.amount3);
  io.Long("amount4", resources.amount4);
}
template <class Io>
void Fields(Io &io, zarn::PlanetPosition &position) {
  io.Word("x", position.x);
  io.Word("y", position.y);
}
template <class Io>
void Fields(Io &io, zarn::PlanetCoords &coords) {
  io.Word("x", coords.x);
  io.Word("y", coords.y);
  io.Word("extra", coords.extra);
}
template <class Io>
void Fields(Io &io, zarn::HullSpec &hull) {
  // The width only goes into the docstring; Builder and Reader ignore it.
  io.Text("name", 30, hull.name);
  io.Word("word30", hull.word30);
  io.Word("word32", hull.word32);
  // Takes one place in the HullSpec object, a reference to a BuildAmount object that has four
  // fields of its own.
  io.Nested("cost", hull.cost);
  io.Word("word40", hull.word40);
  io.Word("word42", hull.word42);
  io.Word("word44", hull.word44);
  io.Word("word46", hull.word46);
  io.Word("word48", hull.word48);
  io.Word("word50", hull.word50);
  io.Word("word52", hull.word52);
  io.Word("word54", hull.word54);
  io.Word("word56", hull.word56);
}
template <class Io>
void Fields(Io &io, zarn::EngineSpec &engine) {
  io.Text("name", 20, engine.name);
  io.Nested("cost", engine.cost);
  io.Word("word28", engine.word28);
  io.DWords("dwords30", engine.dwords30);
}
template <class Io>
void Fields(Io &io, zarn::BeamSpec &beam) {
  io.Text("name", 20, beam.name);
  io.Nested("cost", beam.cost);
  io.Word("word28", beam.word28);
  io.Word("word30", beam.word30);
  io.Word("word32", beam.word32);
  io.Word("word34", beam.word34);
}
template <class Io>
void Fields(Io &io, zarn::TorpSpec &torpedo) {
  io.Text("name", 20, torpedo.name);
  io.Word("word20", torpedo.word20);
  io.Nested("cost", torpedo.cost);
  io.Word("word30", torpedo.word30);
  io.Word("word32", torpedo.word32);
  io.Word("word34", torpedo.word34);
  io.Word("word36", torpedo.word36);
}
template <class Io>
void Fields(Io &io, int &slot, zarn::Planet &planet) {
  // The slot is no member of the struct, so it travels beside it as a separate argument and takes
  // field 0.
  io.Slot("slot", slot);
  // The enrichment fields stand between stored ones here, so every visitor has to step over them
  // even when it does nothing with their values.
  io.Enrichment("position", planet.position);
  io.EnrichmentText("name", 20, planet.name);
  io.Word("word0", planet.word0);
  io.Word("number", planet.number);
  io.Text("fc", 3, planet.fc);
  io.Word("word7", planet.word7);
  io.Word("word9", planet.word9);
  io.Word("word11", planet.word11);
  io.Nested("cargo", planet.cargo);
  io.Nested("resources", planet.resources);
  io.Nested("resources2", planet.resources2);
  io.Word("word65", planet.word65);
  io.Word("word67", planet.word67);
  io.Short("short69", planet.short69);
  io.Short("short71", planet.short71);
  io.Word("word73", planet.word73);
  io.Long("long75", planet.long75);
  io.Word("word79", planet.word79);
  io.Word("word81", planet.word81);
  io.Word("word83", planet.word83);
}
template <class Io>
void Fields(Io &io, int &slot, zarn::Ship &ship) {
  io.Slot("slot", slot);
  io.Word("word0", ship.word0);
  io.Word("owner", ship.owner);
  io.Text("fc", 3, ship.fc);
  io.Word("word7", ship.word7);
  io.Short("short9", ship.short9);
  io.Short("short11", ship.short11);
  io.Word("word13", ship.word13);
  io.Word("word15", ship.word15);
  io.Word("engineType", ship.engineType);
  io.Word("hullType", ship.hullType);
  io.Word("beamType", ship.beamType);
  io.Word("beamCount", ship.beamCount);
  io.Word("word25", ship.word25);
  io.Word("torpedoType", ship.torpedoType);
  io.Word("word29", ship.word29);
  io.Word("launcherCount", ship.launcherCount);
  io.Word("word33", ship.word33);
  io.Word("word35", ship.word35);
  io.Word("word37", ship.word37);
  io.Word("word39", ship.word39);
  io.Word("word41", ship.word41);
  io.Text("name", 20, ship.name);
  io.Nested("cargo", ship.cargo);
  io.Nested("cargo2", ship.cargo2);
  io.Word("word87", ship.word87);
  io.Nested("cargo3", ship.cargo3);
  io.Word("word101", ship.word101);
  io.Word("word103", ship.word103);
  // New fields shift the indexes of those after them, and pickled state is matched by position
  // alone, so a change of order changes what an old pickle means.
  io.Enrichment("hull", ship.hull);
  io.Enrichment("engine", ship.engine);
  io.Enrichment("beam", ship.beam);
  io.Enrichment("torpedo", ship.torpedo);
}

// A docstring made from `format`, which stays one text in the module (as lintian reads it).
template <typename Value>
std::string Doc(const char *format, Value value) {
  // snprintf cuts the result at 255 characters, so a longer docstring needs a larger buffer. The
  // type of the value must match the one conversion in the format.
  char text[256];
  snprintf(text, sizeof text, format, value);
  return text;
}

// Makes the members, docstrings and defaults of a class.
class Describer {
 public:
  // Appends to the table and does not reset it, so it is meant to run once per class.
  explicit Describer(TypeInfo &info) : info_(info) {}

  void Slot(const char *name, int &) {
    Add(name, "the record's place in its file, 1 to 500", PyLong_FromLong(0));
  }
  // The member's value is not looked at in any of these methods; only its type matters. The last
  // argument to Add is the default of a new object.
  void Word(const char *name, uint16_t &) {
    Add(name, "an unsigned 16-bit field, 0 to 65535", PyLong_FromLong(0));
  }
  void Short(const char *name, int16_t &) {
    Add(name, "a signed 16-bit field, -32768 to 32767", PyLong_FromLong(0));
  }
  void Long(const char *name, int32_t &) {
    Add(name,
        "a signed 32-bit field, -2147483648 to 2147483647 (an amount that the file keeps in 16 "
        "bits is read as 0 to 65535 and written as its low 16 bits)",
        PyLong_FromLong(0));
  }
  void DWords(const char *name, uint32_t (&)[10]) {
    PyObject *zeros = PyTuple_New(10);
    // Zero is one of CPython's preallocated small ints, so making it cannot fail and only the
    // tuple is checked. New objects share this one tuple, which is possible because tuples are
    // immutable.
    for (Py_ssize_t i = 0; zeros != nullptr && i < 10; ++i) {
      PyTuple_SET_ITEM(zeros, i, PyLong_FromLong(0));
    }
    Add(name, "a tuple of ten unsigned 32-bit values", zeros);
  }
  void Text(const char *name, int width, zarn::XString &) {
    Add(name,
        Doc("a str of at most %d characters 1 to 255, one per byte (Latin-1); a longer text is "
            "cut on writing, and a text read ends at the field's first NUL, its trailing white "
            "space removed",
            width),
        PyUnicode_FromString(""));
  }
  void EnrichmentText(const char *name, int width, zarn::XString &) {
    Add(name,
        Doc("with the enrichment a str of at most %d characters (Latin-1), else None; never "
            "written",
            width),
        Py_NewRef(Py_None));
  }
  template <typename T>
  void Nested(const char *name, T &) {
    // Stores the class itself as the default, a mark for RecordNew to make a fresh object each
    // time, so that two planets do not share one Cargo. The nested class must exist by now:
    // Py_NewRef on a null type would crash.
    Add(name, Doc("a zarn.%s", InfoFor<T>().name), Py_NewRef(InfoFor<T>().type));
  }
  template <typename T>
  void Enrichment(const char *name, T &) {
    // Uses just the nested class's name, so unlike Nested it does not depend on that class having
    // been made.
    Add(name, Doc("with the enrichment a zarn.%s, else None; never written", InfoFor<T>().name),
        Py_NewRef(Py_None));
  }

 private:
  void Add(const char *name, std::string doc, PyObject *value) {
    // Taken before the name is pushed, so size() is the new field's index. Planet's "number" is
    // field 4, which gives 16 + 4 * 8 = 48 with a 16-byte header.
    const Py_ssize_t offset =
        static_cast<Py_ssize_t>(kFieldsOffset + info_.names.size() * sizeof(PyObject *));
    info_.names.push_back(name);
    info_.docs.push_back(std::move(doc));
    // T_OBJECT_EX raises AttributeError on reading a null field, where T_OBJECT would give None.
    // Flags 0 leave the attribute writable and deletable with any value, so types and ranges are
    // checked only when Reader runs.
    info_.members.push_back({name, T_OBJECT_EX, offset, 0, info_.docs.back().c_str()});
    // Takes over the caller's reference. A null from a failed allocation is stored as well, and
    // MakeType looks for it once all fields are described.
    info_.defaults.push_back(value);
  }

  TypeInfo &info_;
};

PyObject *NewObject(const TypeInfo &info) {
  // tp_alloc zeroes the memory, so every field starts as null, and it bypasses RecordNew, so no
  // defaults are made only to be replaced.
  return info.type->tp_alloc(info.type, 0);
}

// Fills the fields of a new object from a struct.
class Builder {
 public:
  // The object has to be fresh from NewObject: the fields are overwritten without releasing what
  // they held.
  Builder(PyObject *object, bool enriched) : fields_(FieldsOf(object)), enriched_(enriched) {}

  // False, with a Python exception set, when a value could not be made.
  bool ok() const { return ok_; }

  // If an earlier field failed, Put drops the value made here.
  void Slot(const char *, int &slot) { Put(PyLong_FromLong(slot)); }
  void Word(const char *, uint16_t &value) { Put(PyLong_FromLong(value)); }
  void Short(const char *, int16_t &value) { Put(PyLong_FromLong(value)); }
  void Long(const char *, int32_t &value) { Put(PyLong_FromLong(value)); }
  void DWords(const char *, uint32_t (&values)[10]) {
    if (!ok_) {
      return;
    }
    PyObject *tuple = PyTuple_New(10);
    for (Py_ssize_t i = 0; tuple != nullptr && i < 10; ++i) {
      // Unsigned, because a value such as 4294967295 does not fit a signed 32-bit long.
      PyObject *value = PyLong_FromUnsignedLong(values[i]);
      if (value == nullptr) {
        // Releasing a partly filled tuple is allowed, its remaining items being null. Put then
        // gets null and records the failure.
        Py_CLEAR(tuple);
        break;
      }
      PyTuple_SET_ITEM(tuple, i, value);
    }
    Put(tuple);
  }
  void Text(const char *, int, zarn::XString &text) {
    // Skips making the string when an earlier field has failed, as its exception is already set.
    if (ok_) {
      Put(TextObject(text, static_cast<size_t>(text.GetLength())));
    }
  }
  void EnrichmentText(const char *name, int width, zarn::XString &text) {
    if (enriched_) {
      Text(name, width, text);
    } else {
      Put(Py_NewRef(Py_None));
    }
  }
  template <typename T>
  void Nested(const char *, T &value) {
    if (!ok_) {
      return;
    }
    PyObject *object = NewObject(InfoFor<T>());
    if (object != nullptr) {
      // The nested object gets a Builder with its own position. It passes false because none of
      // the nested structs has enrichment fields.
      Builder nested(object, false);
      Fields(nested, value);
      if (!nested.ok()) {
        // Drops the half-built child; the Put below then receives null and carries the failure to
        // the outer builder.
        Py_CLEAR(object);
      }
    }
    Put(object);
  }
  template <typename T>
  void Enrichment(const char *name, T &value) {
    if (enriched_) {
      Nested(name, value);
    } else {
      Put(Py_NewRef(Py_None));
    }
  }

 private:
  // Takes over the reference. Each visitor method has to come here exactly once while ok_ holds,
  // or all later values land one field off.
  void Put(PyObject *value) {
    if (!ok_) {
      Py_XDECREF(value);
      return;
    }
    *fields_++ = value;
    // A null is stored too and stops the rest. The fields after it are still null from the
    // allocation, which RecordClear copes with when the caller drops the object.
    ok_ = value != nullptr;
  }

  PyObject **fields_;
  bool enriched_;
  bool ok_ = true;
};

// Reads the fields of an object into a struct, each checked against its member.
class Reader {
 public:
  // The object must already be known to be of the class of `info`, since the fields are read by
  // position with no bounds check. `info` itself only supplies names for the messages.
  Reader(PyObject *object, const TypeInfo &info) : object_(object), info_(info) {}

  // False, with TypeError or ValueError set, when a field does not fit its member.
  bool ok() const { return ok_; }

  void Slot(const char *name, int &slot) {
    long long value = 0;
    // Only the range of int is checked; the 1 to 500 of the docstring is not enforced here.
    if (Integer(name, INT_MIN, INT_MAX, &value)) {
      slot = static_cast<int>(value);
    }
  }
  void Word(const char *name, uint16_t &member) {
    long long value = 0;
    // An out-of-range value is an error and does not wrap: 65536 raises ValueError where the cast
    // alone would give 0. On failure the member keeps its old value.
    if (Integer(name, 0, 65535, &value)) {
      member = static_cast<uint16_t>(value);
    }
  }
  void Short(const char *name, int16_t &member) {
    long long value = 0;
    if (Integer(name, -32768, 32767, &value)) {
      member = static_cast<int16_t>(value);
    }
  }
  void Long(const char *name, int32_t &member) {
    long long value = 0;
    if (Integer(name, INT32_MIN, INT32_MAX, &value)) {
      member = static_cast<int32_t>(value);
    }
  }
  void DWords(const char *name, uint32_t (&members)[10]) {
    PyObject *value = Next(name);
    if (value == nullptr) {
      return;
    }
    if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) != 10) {
      Fail(PyExc_TypeError, name, "must be a tuple of ten ints");
      return;
    }
    // Stops at the first bad item, by which time the items before it have already been stored in
    // the struct.
    for (Py_ssize_t i = 0; i < 10 && ok_; ++i) {
      long long item = 0;
      if (Convert(name, PyTuple_GET_ITEM(value, i), 0, UINT32_MAX, &item)) {
        members[i] = static_cast<uint32_t>(item);
      }
    }
  }
  void Text(const char *name, int, zarn::XString &member) {
    PyObject *value = Next(name);
    if (value != nullptr) {
      // Builds the label for messages, such as "Ship.name". The length is not compared with the
      // field's width here.
      const std::string what = std::string(info_.name) + "." + name;
      ok_ = TextFrom(value, what.c_str(), &member);
    }
  }
  // The value is ignored, but the call moves index_ past the field. It also means that a deleted
  // name is an error although the name is not written.
  void EnrichmentText(const char *name, int, zarn::XString &) { Next(name); }
  template <typename T>
  void Nested(const char *name, T &member) {
    PyObject *value = Next(name);
    if (value == nullptr) {
      return;
    }
    const TypeInfo &nested_info = InfoFor<T>();
    // The type must match exactly, because the nested Reader below indexes the object's memory by
    // the layout of that class.
    if (Py_TYPE(value) != nested_info.type) {
      PyErr_Format(PyExc_TypeError, "%s.%s must be a zarn.%s, not %.100s", info_.name, name,
                   nested_info.name, Py_TYPE(value)->tp_name);
      ok_ = false;
      return;
    }
    Reader nested(value, nested_info);
    Fields(nested, member);
    // ok_ was true up to here, as Next returned a value, so this assignment cannot hide an earlier
    // failure.
    ok_ = nested.ok();
  }
  template <typename T>
  void Enrichment(const char *name, T &) {
    // Steps over the field; any object in it is accepted.
    Next(name);
  }

 private:
  // The next field's value, borrowed; null when an earlier field failed or it was deleted.
  PyObject *Next(const char *name) {
    // Once a field has failed, the remaining calls do nothing, so the first exception is the one
    // that reaches Python.
    if (!ok_) {
      return nullptr;
    }
    PyObject *value = FieldsOf(object_)[index_++];
    if (value == nullptr) {
      PyErr_Format(PyExc_AttributeError, "%s.%s has been deleted", info_.name, name);
      ok_ = false;
    }
    return value;
  }
  bool Integer(const char *name, long long low, long long high, long long *value) {
    PyObject *object = Next(name);
    return object != nullptr && Convert(name, object, low, high, value);
  }
  bool Convert(const char *name, PyObject *object, long long low, long long high,
               long long *value) {
    // Bool is a subclass of int, so True passes and is read as 1; a float such as 1.0 is refused.
    if (!PyLong_Check(object)) {
      PyErr_Format(PyExc_TypeError, "%s.%s must be an int, not %.100s", info_.name, name,
                   Py_TYPE(object)->tp_name);
      ok_ = false;
      return false;
    }
    int overflow = 0;
    *value = PyLong_AsLongLongAndOverflow(object, &overflow);
    // -1 is both a legitimate value and the error return, so only a pending exception tells them
    // apart.
    if (overflow == 0 && *value == -1 && PyErr_Occurred()) {
      ok_ = false;
      return false;
    }
    // An int too big for long long, such as 2**80, sets overflow without raising, so it ends up
    // here as a plain range error. The message prints the original object because *value holds no
    // usable number then.
    if (overflow != 0 || *value < low || *value > high) {
      PyErr_Format(PyExc_ValueError, "%s.%s must be in %lld..%lld, not %R", info_.name, name, low,
                   high, object);
      ok_ = false;
      return false;
    }
    return true;
  }
  void Fail(PyObject *type, const char *name, const char *what) {
    PyErr_Format(type, "%s.%s %s", info_.name, name, what);
    ok_ = false;
  }

  PyObject *object_;
  const TypeInfo &info_;
  size_t index_ = 0;
  bool ok_ = true;
};

// The struct that a class's fields are read into, for total().
template <typename T>
PyObject *Total(PyObject *self, PyObject *) {
  // Goes through Reader, so a field that was given a wrong type or range since the object was made
  // raises here before the sum is taken. The sum is the struct's own Total().
  T amounts;
  Reader reader(self, InfoFor<T>());
  Fields(reader, amounts);
  if (!reader.ok()) {
    return nullptr;
  }
  return PyLong_FromLong(amounts.Total());
}

// The slots that every record class shares.

size_t FieldCount(PyTypeObject *type) {
  // The inverse of the basic size set in MakeType. For Cargo, (72 - 16) / 8 = 7 with a 16-byte
  // header and 8-byte pointers.
  return (static_cast<size_t>(type->tp_basicsize) - kFieldsOffset) / sizeof(PyObject *);
}

int RecordTraverse(PyObject *self, visitproc visit, void *arg) {
  // An object of a heap type owns a reference to its type, and the collector must see it to free
  // cycles that run through the class.
  Py_VISIT(Py_TYPE(self));
  PyObject **fields = FieldsOf(self);
  for (size_t i = 0, n = FieldCount(Py_TYPE(self)); i < n; ++i) {
    // Py_VISIT skips null, and returns from this function at once if the visitor gives a nonzero
    // result.
    Py_VISIT(fields[i]);
  }
  return 0;
}

int RecordClear(PyObject *self) {
  PyObject **fields = FieldsOf(self);
  for (size_t i = 0, n = FieldCount(Py_TYPE(self)); i < n; ++i) {
    // Py_CLEAR sets the field to null before dropping the reference, so code run by that release
    // sees null and no dead pointer. The collector may leave an object in this state for a while,
    // with all fields null.
    Py_CLEAR(fields[i]);
  }
  return 0;
}

void RecordDealloc(PyObject *self) {
  PyTypeObject *type = Py_TYPE(self);
  // Untracked first, so that a collection started while the fields are released does not traverse
  // an object being torn down.
  PyObject_GC_UnTrack(self);
  RecordClear(self);
  type->tp_free(self);
  // Drops the reference that tp_alloc took on the type. It comes last because tp_free is reached
  // through the type, and uses the saved pointer because self is gone.
  Py_DECREF(type);
}

// The field `name` of the class's, or -1.
Py_ssize_t FieldIndex(const TypeInfo &info, PyObject *name) {
  // The index found is also the place in Record::fields, as both follow the order of Fields.
  for (size_t i = 0; i < info.names.size(); ++i) {
    if (PyUnicode_CompareWithASCIIString(name, info.names[i]) == 0) {
      return static_cast<Py_ssize_t>(i);
    }
  }
  return -1;
}

// Sets the field `index` to a new reference of `value`.
void SetField(PyObject *self, size_t index, PyObject *value) {
  PyObject **field = &FieldsOf(self)[index];
  // The new value goes in before the old one is released, since that release may run Python code
  // that looks at this field.
  PyObject *old = *field;
  *field = Py_NewRef(value);
  Py_XDECREF(old);
}

// A new object of the class with every field at its default, then those named in `kwds`.
PyObject *RecordNew(PyTypeObject *type, PyObject *args, PyObject *kwds) {
  const TypeInfo *info = InfoOf(type);
  if (info == nullptr) {
    PyErr_SetString(PyExc_TypeError, "not a record class of zarn");
    return nullptr;
  }
  // The only positional arguments accepted are none at all, which is also how RecordReduce has a
  // copy made.
  if (args != nullptr && PyTuple_GET_SIZE(args) != 0) {
    PyErr_Format(PyExc_TypeError, "zarn.%s() takes its fields as keyword arguments only",
                 info->name);
    return nullptr;
  }
  PyObject *self = type->tp_alloc(type, 0);
  if (self == nullptr) {
    return nullptr;
  }
  PyObject **fields = FieldsOf(self);
  for (size_t i = 0; i < info->defaults.size(); ++i) {
    PyObject *fallback = info->defaults[i];
    const TypeInfo *nested =
        PyType_Check(fallback) ? InfoOf(reinterpret_cast<PyTypeObject *>(fallback)) : nullptr;
    fields[i] = nested != nullptr ? PyObject_CallNoArgs(fallback) : Py_NewRef(fallback);
    if (fields[i] == nullptr) {
      // The fields not reached are still null, so the object can be released half-filled.
      Py_DECREF(self);
      return nullptr;
    }
  }
  if (kwds != nullptr) {
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    Py_ssize_t position = 0;
    // Values are stored as given, without a check: Planet(number="x") succeeds here and fails when
    // Reader reads the field. `key` and `value` are borrowed, and SetField takes its own
    // reference.
    while (PyDict_Next(kwds, &position, &key, &value)) {
      const Py_ssize_t index = FieldIndex(*info, key);
      if (index < 0) {
        PyErr_Format(PyExc_TypeError, "zarn.%s has no field %R", info->name, key);
        Py_DECREF(self);
        return nullptr;
      }
      SetField(self, static_cast<size_t>(index), value);
    }
  }
  return self;
}

PyObject *RecordRepr(PyObject *self) {
  const TypeInfo *info = InfoOf(Py_TYPE(self));
  const int entered = Py_ReprEnter(self);
  // Positive means that this object is already being printed further up. A field takes any object,
  // so cargo.amount0 = cargo is possible and prints as Cargo(amount0=Cargo(...), ...).
  if (entered != 0) {
    return entered > 0 ? PyUnicode_FromFormat("%s(...)", info->name) : nullptr;
  }
  PyObject *parts = PyList_New(0);
  PyObject **fields = FieldsOf(self);
  for (size_t i = 0; parts != nullptr && i < info->names.size(); ++i) {
    PyObject *part = fields[i] != nullptr ? PyUnicode_FromFormat("%s=%R", info->names[i], fields[i])
                                          : PyUnicode_FromFormat("%s=<deleted>", info->names[i]);
    // PyList_Append adds its own reference, so `part` is released on the failing path as well as
    // after it.
    if (part == nullptr || PyList_Append(parts, part) < 0) {
      Py_XDECREF(part);
      Py_CLEAR(parts);
      break;
    }
    Py_DECREF(part);
  }
  PyObject *text = nullptr;
  if (parts != nullptr) {
    PyObject *separator = PyUnicode_FromString(", ");
    PyObject *joined = separator != nullptr ? PyUnicode_Join(separator, parts) : nullptr;
    if (joined != nullptr) {
      // Gives, for example, PlanetPosition(x=1, y=2).
      text = PyUnicode_FromFormat("%s(%U)", info->name, joined);
    }
    Py_XDECREF(joined);
    Py_XDECREF(separator);
    Py_DECREF(parts);
  }
  // Has to be reached on every path after a successful Py_ReprEnter, errors included, or the
  // object would print as "(...)" from then on.
  Py_ReprLeave(self);
  return text;
}

// Two records are equal when they are of one class and every field is equal.
PyObject *RecordCompare(PyObject *self, PyObject *other, int op) {
  // For NotImplemented Python falls back to identity with == and !=, and raises TypeError for
  // orderings such as <.
  if ((op != Py_EQ && op != Py_NE) || Py_TYPE(other) != Py_TYPE(self)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  PyObject **a = FieldsOf(self);
  PyObject **b = FieldsOf(other);
  bool equal = true;
  for (size_t i = 0, n = FieldCount(Py_TYPE(self)); equal && i < n; ++i) {
    if (a[i] == nullptr || b[i] == nullptr) {
      // A deleted field equals only another deleted field.
      equal = a[i] == b[i];
      continue;
    }
    // Takes identical objects as equal without calling their __eq__. Nested records come back to
    // RecordCompare. A negative result means the comparison raised.
    const int same = PyObject_RichCompareBool(a[i], b[i], Py_EQ);
    if (same < 0) {
      return nullptr;
    }
    equal = same == 1;
  }
  // Serves both operators: for unequal records under !=, false == false gives True.
  return PyBool_FromLong(equal == (op == Py_EQ));
}

// copy, deepcopy and pickle: the class and its fields in order.
PyObject *RecordReduce(PyObject *self, PyObject *) {
  const size_t n = FieldCount(Py_TYPE(self));
  PyObject *state = PyTuple_New(static_cast<Py_ssize_t>(n));
  if (state == nullptr) {
    return nullptr;
  }
  PyObject **fields = FieldsOf(self);
  for (size_t i = 0; i < n; ++i) {
    // A tuple should not hold null, so a deleted field is saved as None and comes back as None.
    // SET_ITEM takes over the reference, hence Py_NewRef.
    PyTuple_SET_ITEM(state, static_cast<Py_ssize_t>(i),
                     Py_NewRef(fields[i] != nullptr ? fields[i] : Py_None));
  }
  PyObject *empty = PyTuple_New(0);
  PyObject *reduced =
      empty != nullptr ? PyTuple_Pack(3, reinterpret_cast<PyObject *>(Py_TYPE(self)), empty, state)
                       : nullptr;
  Py_XDECREF(empty);
  Py_DECREF(state);
  return reduced;
}

PyObject *RecordSetState(PyObject *self, PyObject *state) {
  const size_t n = FieldCount(Py_TYPE(self));
  // The size check keeps the loop below within the tuple. It cannot notice a state of the right
  // length whose fields are in another order.
  if (!PyTuple_Check(state) || static_cast<size_t>(PyTuple_GET_SIZE(state)) != n) {
    PyErr_SetString(PyExc_TypeError, "the state of a record is a tuple of its fields");
    return nullptr;
  }
  for (size_t i = 0; i < n; ++i) {
    SetField(self, i, PyTuple_GET_ITEM(state, static_cast<Py_ssize_t>(i)));
  }
  Py_RETURN_NONE;
}

// object's __reduce_ex__, which copy and pickle ask for, hands over to a __reduce__ that a class
// overrides, so defining this one is enough.
PyMethodDef kRecordMethods[] = {
    {"__reduce__", RecordReduce, METH_NOARGS, nullptr},
    {"__setstate__", RecordSetState, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// One table per struct, since Total<T> is a different function for each. The tables are static
// because the type's method objects keep pointing into them.
template <typename T>
PyMethodDef kAmountMethods[] = {
    {"__reduce__", RecordReduce, METH_NOARGS, nullptr},
    {"__setstate__", RecordSetState, METH_O, nullptr},
    {"total", Total<T>, METH_NOARGS, "The total of the amounts, as the class counts them."},
    {nullptr, nullptr, 0, nullptr},
};

// Makes the class of `info` from the fields that `describe` names, and adds it to `module`.
template <typename Describe>
bool MakeType(PyObject *module, TypeInfo &info, PyMethodDef *methods, Describe describe) {
  Describer describer(info);
  describe(describer);
  // Describer stores failed defaults as null and carries on, so they are found here, with the
  // exception still set.
  for (PyObject *fallback : info.defaults) {
    if (fallback == nullptr) {
      return false;
    }
  }
  // The terminating entry. It must be pushed before data() is taken below, as the push may move
  // the array.
  info.members.push_back({nullptr, 0, 0, 0, nullptr});
  // The array is needed only during PyType_FromSpec. There is no tp_init: object's own __init__
  // lets keyword arguments pass when a class overrides only tp_new. Hashing is refused because
  // records compare by value and can change.
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char *>(info.doc)},
      {Py_tp_new, reinterpret_cast<void *>(RecordNew)},
      {Py_tp_dealloc, reinterpret_cast<void *>(RecordDealloc)},
      {Py_tp_traverse, reinterpret_cast<void *>(RecordTraverse)},
      {Py_tp_clear, reinterpret_cast<void *>(RecordClear)},
      {Py_tp_repr, reinterpret_cast<void *>(RecordRepr)},
      {Py_tp_richcompare, reinterpret_cast<void *>(RecordCompare)},
      {Py_tp_hash, reinterpret_cast<void *>(PyObject_HashNotImplemented)},
      {Py_tp_members, info.members.data()},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  // The part before the dot becomes the class's __module__, and pickle looks the class up by
  // module and name, so this has to agree with the attribute added at the end.
  const std::string qualified = std::string("zarn.") + info.name;
  // The type keeps a pointer to its name: it lives as long as the module.
  char *name = new char[qualified.size() + 1];
  memcpy(name, qualified.c_str(), qualified.size() + 1);
  // Seven fields give 16 + 7 * 8 = 72 bytes, the size FieldCount works back from. Without
  // Py_TPFLAGS_BASETYPE Python code cannot subclass the class, which is why exact type comparisons
  // suffice. The GC flag is needed because fields can form cycles.
  PyType_Spec spec = {name,
                      static_cast<int>(kFieldsOffset + (info.names.size() * sizeof(PyObject *))), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, slots};
  PyObject *type = PyType_FromSpec(&spec);
  if (type == nullptr) {
    return false;
  }
  // From here on a class described later can use this one as a nested field.
  info.type = reinterpret_cast<PyTypeObject *>(type);
  PyObject *names = PyTuple_New(static_cast<Py_ssize_t>(info.names.size()));
  for (size_t i = 0; names != nullptr && i < info.names.size(); ++i) {
    PyObject *field = PyUnicode_InternFromString(info.names[i]);
    if (field == nullptr) {
      Py_CLEAR(names);
      break;
    }
    PyTuple_SET_ITEM(names, static_cast<Py_ssize_t>(i), field);
  }
  // Gives Python code the field names in order, matching the positions in the pickled state.
  const bool named = names != nullptr && PyObject_SetAttrString(type, "_fields", names) == 0;
  Py_XDECREF(names);
  // The module adds its own reference, so the one in info.type stays valid even if the attribute
  // is deleted from the module.
  return named && PyModule_AddObjectRef(module, info.name, type) == 0;
}

template <typename T>
bool MakeStructType(PyObject *module, PyMethodDef *methods) {
  return MakeType(module, InfoFor<T>(), methods, [](Describer &describer) {
    // Exists only to give Fields something to bind its references to; Describer does not read the
    // values.
    T value;
    Fields(describer, value);
  });
}

template <typename T>
PyObject *BuildObject(const TypeInfo &info, T &value) {
  PyObject *object = NewObject(info);
  if (object == nullptr) {
    return nullptr;
  }
  Builder builder(object, false);
  Fields(builder, value);
  if (!builder.ok()) {
    // Fields already built are released with the object, and the exception that Builder met stays
    // set.
    Py_DECREF(object);
    return nullptr;
  }
  return object;
}

template <typename T>
PyObject *BuildRecord(const TypeInfo &info, int slot, T &record, bool enriched) {
  PyObject *object = NewObject(info);
  if (object == nullptr) {
    return nullptr;
  }
  // Unlike in BuildObject, `enriched` comes from the caller and decides whether the enrichment
  // fields get values or None.
  Builder builder(object, enriched);
  Fields(builder, slot, record);
  if (!builder.ok()) {
    Py_DECREF(object);
    return nullptr;
  }
  return object;
}

template <typename T>
bool ReadRecord(const TypeInfo &info, PyObject *object, int *slot, T *record) {
  // Must come before the Reader, which trusts the layout.
  if (Py_TYPE(object) != info.type) {
    PyErr_Format(PyExc_TypeError, "expected a zarn.%s, not %.100s", info.name,
                 Py_TYPE(object)->tp_name);
    return false;
  }
  Reader reader(object, info);
  // Writes straight into the caller's variables, so after a failure they may be partly changed and
  // should not be used.
  Fields(reader, *slot, *record);
  return reader.ok();
}

}  // namespace

bool AddRecordTypes(PyObject *module) {
  // The order matters: BuildAmount comes before the four specifications, and Cargo and Resources
  // before Planet and Ship, because a nested class must exist when its user is described. The
  // first failure stops the chain, leaving the classes already added in the module.
  return MakeStructType<zarn::BuildAmount>(module, kAmountMethods<zarn::BuildAmount>) &&
         MakeStructType<zarn::Cargo>(module, kAmountMethods<zarn::Cargo>) &&
         MakeStructType<zarn::Resources>(module, kAmountMethods<zarn::Resources>) &&
         MakeStructType<zarn::PlanetPosition>(module, kRecordMethods) &&
         MakeStructType<zarn::PlanetCoords>(module, kRecordMethods) &&
         MakeStructType<zarn::HullSpec>(module, kRecordMethods) &&
         MakeStructType<zarn::EngineSpec>(module, kRecordMethods) &&
         MakeStructType<zarn::BeamSpec>(module, kRecordMethods) &&
         MakeStructType<zarn::TorpSpec>(module, kRecordMethods) &&
         MakeType(module, planet_info, kRecordMethods,
                  [](Describer &describer) {
                    int slot = 0;
                    zarn::Planet planet;
                    Fields(describer, slot, planet);
                  }) &&
         MakeType(module, ship_info, kRecordMethods, [](Describer &describer) {
           int slot = 0;
           zarn::Ship ship;
           Fields(describer, slot, ship);
         });
}

// The struct is taken by non-const reference only because Fields needs one; Builder does not
// change it.
PyObject *PlanetObject(int slot, zarn::Planet &planet, bool enriched) {
  return BuildRecord(planet_info, slot, planet, enriched);
}

PyObject *ShipObject(int slot, zarn::Ship &ship, bool enriched) {
  return BuildRecord(ship_info, slot, ship, enriched);
}

PyObject *HullSpecObject(zarn::HullSpec &hull) {
  return BuildObject(hull_info, hull);
}

PyObject *EngineSpecObject(zarn::EngineSpec &engine) {
  return BuildObject(engine_info, engine);
}

PyObject *BeamSpecObject(zarn::BeamSpec &beam) {
  return BuildObject(beam_info, beam);
}

PyObject *TorpSpecObject(zarn::TorpSpec &torpedo) {
  return BuildObject(torp_info, torpedo);
}

PyObject *PlanetCoordsObject(zarn::PlanetCoords &coords) {
  return BuildObject(coords_info, coords);
}

bool PlanetFrom(PyObject *object, int *slot, zarn::Planet *planet) {
  return ReadRecord(planet_info, object, slot, planet);
}

bool ShipFrom(PyObject *object, int *slot, zarn::Ship *ship) {
  return ReadRecord(ship_info, object, slot, ship);
}

// PlanetCoords has no slot, so it cannot go through ReadRecord and repeats its type check and
// reading here.
bool PlanetCoordsFrom(PyObject *object, zarn::PlanetCoords *coords) {
  if (Py_TYPE(object) != coords_info.type) {
    PyErr_Format(PyExc_TypeError, "expected a zarn.PlanetCoords, not %.100s",
                 Py_TYPE(object)->tp_name);
    return false;
  }
  Reader reader(object, coords_info);
  Fields(reader, *coords);
  return reader.ok();
}

PyObject *TextObject(const char *text, size_t size) {
  // Latin-1 maps each byte to the character of the same number, so no byte is invalid: 0xE9
  // becomes U+00E9, and TextFrom turns it back into 0xE9.
  return PyUnicode_DecodeLatin1(text, static_cast<Py_ssize_t>(size), nullptr);
}

// `what` names the value in messages. *text is assigned only after all checks have passed, so it
// is unchanged on failure.
bool TextFrom(PyObject *object, const char *what, zarn::XString *text) {
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be a str, not %.100s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  // Brings an old-style string into its final form, which PyUnicode_KIND requires.
  if (PyUnicode_READY(object) < 0) {
    return false;
  }
  // CPython keeps a str in one byte per character exactly when none is above 255.
  if (PyUnicode_KIND(object) != PyUnicode_1BYTE_KIND) {
    PyErr_Format(PyExc_ValueError,
                 "%s holds a character above 255, which no byte of the file can hold: %R", what,
                 object);
    return false;
  }
  const char *bytes = reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(object));
  const Py_ssize_t length = PyUnicode_GET_LENGTH(object);
  // Searches by length and not up to a terminator, so a NUL in the middle is found. An empty
  // string has nothing to search and is accepted.
  if (memchr(bytes, '\0', static_cast<size_t>(length)) != nullptr) {
    PyErr_Format(PyExc_ValueError, "%s holds a NUL, which would end the text in the file: %R", what,
                 object);
    return false;
  }
  // XString takes its length as an int, so this must precede the cast below.
  if (length > INT_MAX) {
    PyErr_Format(PyExc_ValueError, "%s is too long", what);
    return false;
  }
  *text = zarn::XString(bytes, static_cast<int>(length));
  return true;
}

}  // namespace zarn_python
