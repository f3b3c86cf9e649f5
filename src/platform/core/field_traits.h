// What a header needs to give its own types a designer-field loader
// (a FieldTraits specialisation, a record's Describe) without reading the
// loaders themselves: those are in fields.h, for the sources that register.
#pragma once

namespace volley {

struct LoadContext;
struct RemapTable;

template <class M, class Enable = void>
struct FieldTraits;  // no loader for this field type

template <class R>
class RecordBuilder;

}  // namespace volley
