#pragma once

// Short names for the values of fixture rows, so that a row reads as one line of data.
// For the sources' own .cpp files only.

#include <cstdint>
#include <string>

#include "mdb_writer.h"

namespace crearbd::test::tarvo::shorthand {

using mdb::Value;

inline Value n() { return Value::null(); }
inline Value i(std::int64_t x) { return Value::integer(x); }
inline Value b(bool x) { return Value::boolean(x); }
inline Value t(std::string s) { return Value::text(std::move(s)); }
inline Value d(double x) { return Value::number(x); }
// Currency in ten-thousandths: c(12345) is 1.2345.
inline Value c(std::int64_t x) { return Value::currency(x); }
inline Value dec(std::string s) { return Value::decimal(std::move(s)); }
inline Value dt(int y, int m, int dd, int h = 0, int mi = 0, int s = 0) {
    return Value::date(y, m, dd, h, mi, s);
}

}  // namespace crearbd::test::tarvo::shorthand
