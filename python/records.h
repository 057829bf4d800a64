// The game's records as Python objects, for the module zarn: Planet, Ship, the amounts (Cargo,
// Resources, BuildAmount), the positions and the static data records, each a class of its own.
// An object holds one Python value per field in a slot of its own, so that reading a field costs
// what reading any attribute does, and a record is made in one pass over its C++ struct. Fields
// may be set (a record is changed and written back), but none may be added: a misspelt name is
// an AttributeError.
//
// Every function here is called with the GIL held. Those that return a new reference return null
// with a Python exception set when memory runs out; those that take a Python object return false
// with TypeError or ValueError set when a field does not fit its C++ member. An XString that
// cannot be had throws std::bad_alloc (the module's no-memory handler), every reference given
// back first.
#ifndef ZARN_PYTHON_RECORDS_H_
#define ZARN_PYTHON_RECORDS_H_

#include <Python.h>

#include <cstddef>

#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"

namespace zarn_python {

// Makes the record classes and adds them to `module` under their names. False, with a Python
// exception set, when they cannot be made; called once, at the module's import.
bool AddRecordTypes(PyObject *module);

// Planet or ship `slot` (1..500) as read. `enriched`: whether the game reads the enrichment
// (Planet.position and Planet.name; Ship.hull, .engine, .beam and .torpedo), which is None
// otherwise.
PyObject *PlanetObject(int slot, zarn::Planet &planet, bool enriched);
PyObject *ShipObject(int slot, zarn::Ship &ship, bool enriched);
PyObject *HullSpecObject(zarn::HullSpec &hull);
PyObject *EngineSpecObject(zarn::EngineSpec &engine);
PyObject *BeamSpecObject(zarn::BeamSpec &beam);
PyObject *TorpSpecObject(zarn::TorpSpec &torpedo);
PyObject *PlanetCoordsObject(zarn::PlanetCoords &coords);

// The record `object` (a Planet or a Ship) into *slot and *planet or *ship, every field of the
// file's record checked against its member; the enrichment is not part of the file and is left
// out.
bool PlanetFrom(PyObject *object, int *slot, zarn::Planet *planet);
bool ShipFrom(PyObject *object, int *slot, zarn::Ship *ship);
bool PlanetCoordsFrom(PyObject *object, zarn::PlanetCoords *coords);

// A text as Python holds it: each byte one character (Latin-1), so that every byte comes back.
PyObject *TextObject(const char *text, size_t size);
// A str of characters 1..255 (no NUL) into *text; `what` names it in the error.
bool TextFrom(PyObject *object, const char *what, zarn::XString *text);

}  // namespace zarn_python

#endif  // ZARN_PYTHON_RECORDS_H_
