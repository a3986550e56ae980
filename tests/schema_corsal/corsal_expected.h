#pragma once

// The shape the Corsal schema script must leave behind, written out as data: tables
// with their columns in order, primary keys, indexes and foreign keys.

#include <string>
#include <vector>

#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test::corsal {

// Every table with its owner, columns, keys and indexes (its check constraint aside).
const std::vector<TableShape>& tables();
const std::vector<std::string>& views();

}  // namespace crearbd::test::corsal
