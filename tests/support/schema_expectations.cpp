/*
 * Compares the schema that a script leaves in a database with an expected shape written as data,
 * and turns each mismatch into one readable line for a gtest failure. withKeys folds separately
 * listed keys and indexes into TableShape values. sameTables and sameTable read owner, columns,
 * constraints and indexes through the pg_test catalog readers, and compareTable pairs them with
 * the expectation. The private helpers match items by name to say what is missing, unexpected or
 * different, and verdict turns the lines into an AssertionResult. holdsOnly and installedExactly
 * also flag database objects beyond the listed tables and views, and the rest checks refusals by
 * SQLSTATE and row counts.
 */
#include "support/schema_expectations.h"

#include <algorithm>
#include <stdexcept>

#include "platform/db_error.h"

namespace crearbd::test {
namespace {

using Lines = std::vector<std::string>;

// Takes its argument by value, so callers' lists are left unsorted; used wherever order must not
// matter, as for constraints and indexes.
Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A column without its name, as a difference shows it: "integer NOT NULL DEFAULT 0".
std::string definition(const Column& column) {
    // With no name in front, e.g. type "numeric(12,2)", notNull true, default "0" gives
    // "numeric(12,2) NOT NULL DEFAULT 0".
    return column.type + (column.notNull ? " NOT NULL" : "") +
           (column.defaultExpr ? " DEFAULT " + *column.defaultExpr : std::string());
}

// When the line has no ": ", find yields npos and substr returns the whole line, so that line is
// its own name.
std::string constraintName(const std::string& line) { return line.substr(0, line.find(": ")); }

// A constraint's definition without the "name: " before it; an index's line as it is.
std::string withoutName(const std::string& line) {
    // Index lines begin with "CREATE " and are kept whole, because a ": " inside an index
    // definition is not a name separator.
    const auto colon = line.find(": ");
    return line.rfind("CREATE ", 0) == 0 || colon == std::string::npos ? line
                                                                       : line.substr(colon + 2);
}

std::string indexName(const std::string& line) {
    // For "CREATE UNIQUE INDEX t_pkey ON public.t USING btree (id)", start points at "INDEX ", the
    // name starts 6 characters later, and the length end - start - 6 yields "t_pkey".
    const auto start = line.find("INDEX ");
    if (start == std::string::npos) return line;
    const auto end = line.find(" ON ", start);
    // With no " ON " the length is npos, so the name runs to the end of the line; with no "INDEX "
    // the whole line is the name.
    return line.substr(start + 6, end == std::string::npos ? end : end - start - 6);
}

// One success, or one failure whose text is the differences, a line each; when no line
// explains a mismatch (an expected line written twice), both lists are shown whole.
::testing::AssertionResult verdict(bool same, const Lines& differences, const Lines& installed,
                                   const Lines& expected) {
    // Sameness is passed in rather than derived from `differences`, because duplicate expected
    // lines can make the lists unequal while no pairing by name reports a difference.
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const auto& line : differences) failure << "\n  " << line;
    if (differences.empty()) {
        failure << "\n  installed: " << joined(installed, " | ")
                << "\n  expected:  " << joined(expected, " | ");
    }
    return failure << "\n";
}

// Missing and differing columns are found by walking the expected list, unexpected ones by walking
// the installed list; order is then checked only among names found in both lists, so a missing
// column does not also count as a reordering.
Lines columnDifferences(const std::vector<Column>& installed, const std::vector<Column>& expected) {
    const auto find = [](const std::vector<Column>& columns, const std::string& name) {
        return std::find_if(columns.begin(), columns.end(),
                            [&](const Column& column) { return column.name == name; });
    };
    Lines out;
    Lines expectedOrder;
    for (const auto& want : expected) {
        const auto have = find(installed, want.name);
        if (have == installed.end()) {
            out.push_back("missing column " + want.name + " " + definition(want));
            continue;
        }
        expectedOrder.push_back(want.name);
        // Column::operator== compares name, type, nullability and default, so any one of them
        // differing yields one line with both definitions.
        if (!(*have == want)) {
            out.push_back("column " + want.name + ": expected " + definition(want) +
                          ", installed " + definition(*have));
        }
    }
    Lines installedOrder;
    for (const auto& have : installed) {
        if (find(expected, have.name) == expected.end()) {
            out.push_back("unexpected column " + have.name + " " + definition(have));
        } else {
            installedOrder.push_back(have.name);
        }
    }
    // E.g. expected (a, b, c) and installed (b, a, c) give "columns out of order: expected (a, b,
    // c), installed (b, a, c)".
    if (installedOrder != expectedOrder) {
        out.push_back("columns out of order: expected (" + joined(expectedOrder) +
                      "), installed (" + joined(installedOrder) + ")");
    }
    return out;
}

// Lines paired by the name that each carries: missing, unexpected and differing ones.
Lines namedDifferences(const std::string& what, const Lines& installed, const Lines& expected,
                       std::string (*nameOf)(const std::string&)) {
    // nameOf is constraintName or indexName; only the first line carrying a name is found, so a
    // name listed twice pairs both copies with the same installed line.
    const auto find = [&](const Lines& lines, const std::string& name) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return nameOf(line) == name; });
    };
    Lines out;
    for (const auto& want : expected) {
        const auto have = find(installed, nameOf(want));
        if (have == installed.end()) {
            out.push_back("missing " + what + " " + want);
        } else if (*have != want) {
            out.push_back(what + " " + nameOf(want) + ": expected " + withoutName(want) +
                          ", installed " + withoutName(*have));
        }
    }
    for (const auto& have : installed) {
        if (find(expected, nameOf(have)) == expected.end()) {
            out.push_back("unexpected " + what + " " + have);
        }
    }
    return out;
}

Lines lines(const std::vector<Column>& columns) {
    Lines out;
    for (const auto& column : columns) out.push_back(column.name + " " + definition(column));
    return out;
}

void append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

// Compares one table that exists; its differences go to `out`, each after `prefix`.
bool compareTable(platform::OdbcConnection& c, const TableShape& expected,
                  const std::string& prefix, Lines& out) {
    // All four catalog readings are taken before comparing, and the table is assumed to exist;
    // callers check tablesOf first.
    const auto owner = ownerOf(c, expected.name);
    const auto columns = columnsOf(c, expected.name);
    const auto constraints = constraintsOf(c, expected.name);
    const auto indexes = indexesOf(c, expected.name);
    // Columns are compared as ordered vectors, while constraints and indexes are compared as
    // sorted lists, so only column order matters.
    const bool same = owner == expected.owner && columns == expected.columns &&
                      sorted(constraints) == sorted(expected.constraints) &&
                      sorted(indexes) == sorted(expected.indexes);
    Lines differences;
    if (owner != expected.owner) {
        differences.push_back("owner: expected " + expected.owner + ", installed " + owner);
    }
    append(differences, columnDifferences(columns, expected.columns));
    append(differences,
           namedDifferences("constraint", constraints, expected.constraints, constraintName));
    append(differences, namedDifferences("index", indexes, expected.indexes, indexName));
    // This keeps a failing table from contributing no line at all, which sameTable depends on when
    // it passes empty lists to verdict.
    if (!same && differences.empty()) differences.push_back("an expected line written twice");
    for (const auto& line : differences) out.push_back(prefix + line);
    return same;
}

}  // namespace

Column required(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr) {
    // Builds the column in Column's member order: name, type, notNull, default.
    return {name, type, true, std::move(defaultExpr)};
}

Column nullable(const std::string& name, const std::string& type,
                std::optional<std::string> defaultExpr) {
    return {name, type, false, std::move(defaultExpr)};
}

std::vector<Column> concatenated(std::initializer_list<std::vector<Column>> parts) {
    std::vector<Column> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// Takes the tables by value and returns the copy with the constraint and index lines appended to
// it.
std::vector<TableShape> withKeys(std::vector<TableShape> tables,
                                 const std::vector<PrimaryKey>& primaryKeys,
                                 const std::vector<ForeignKey>& foreignKeys,
                                 const std::vector<Index>& indexes) {
    const auto table = [&](const std::string& name) -> TableShape& {
        for (auto& shape : tables) {
            if (shape.name == name) return shape;
        }
        // A key or index naming an unlisted table is an error in the expectation itself, so it
        // throws instead of being dropped silently.
        throw std::invalid_argument("a key or index of a table that is not listed: " + name);
    };
    // Spells the index as pg_get_indexdef does for a table in schema public, e.g. "CREATE INDEX ix
    // ON public.t USING btree (a, b)".
    const auto indexLine = [](const Index& index) {
        return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + index.name +
               " ON public." + index.table + " USING " + index.method + " (" +
               joined(index.columns) + ")";
    };
    for (const auto& key : primaryKeys) {
        auto& shape = table(key.table);
        shape.constraints.push_back(key.name + ": PRIMARY KEY (" + joined(key.columns) + ")");
        // The braced Index leaves method at its default "btree", so each primary key expects a
        // unique btree index with the key's own name.
        shape.indexes.push_back(indexLine({key.name, key.table, true, key.columns}));
    }
    for (const auto& key : foreignKeys) {
        std::string line = key.name + ": FOREIGN KEY (" + joined(key.columns) + ") REFERENCES " +
                           key.references + "(" + joined(key.referencedColumns) + ")";
        // An empty action adds nothing, matching the catalog, which leaves NO ACTION out.
        if (!key.onUpdate.empty()) line += " ON UPDATE " + key.onUpdate;
        if (!key.onDelete.empty()) line += " ON DELETE " + key.onDelete;
        table(key.table).constraints.push_back(line);
    }
    for (const auto& index : indexes) table(index.table).indexes.push_back(indexLine(index));
    return tables;
}

::testing::AssertionResult sameTables(platform::OdbcConnection& c,
                                      const std::vector<TableShape>& expected) {
    const auto installed = tablesOf(c);
    Lines names;
    for (const auto& table : expected) names.push_back(table.name);
    Lines out;
    // Sorted comparison ignores order but not duplicates, so an expected table listed twice fails
    // here even though each name is present.
    bool same = sorted(installed) == sorted(names);
    for (const auto& name : names) {
        if (!contains(installed, name)) out.push_back("missing table " + name);
    }
    for (const auto& name : installed) {
        if (!contains(names, name)) out.push_back("unexpected table " + name);
    }
    // Covers that duplicate case, where neither loop above finds a missing or unexpected name.
    if (!same && out.empty()) out.push_back("a table listed twice: " + joined(names));
    for (const auto& table : expected) {
        if (contains(installed, table.name)) {
            // compareTable comes first in the && so that it runs, and adds its lines, even after
            // an earlier table has already failed.
            same = compareTable(c, table, "table " + table.name + ": ", out) && same;
        }
    }
    return verdict(same, out, installed, names);
}

::testing::AssertionResult sameTable(platform::OdbcConnection& c, const TableShape& expected) {
    // Other tables in the database are ignored; only the presence of this one is checked before
    // its shape is compared.
    if (!contains(tablesOf(c), expected.name)) {
        return ::testing::AssertionFailure() << "missing table " << expected.name;
    }
    Lines out;
    const bool same = compareTable(c, expected, "table " + expected.name + ": ", out);
    return verdict(same, out, {}, {});
}

::testing::AssertionResult sameColumns(const std::vector<Column>& installed,
                                       const std::vector<Column>& expected) {
    // The lists handed to verdict are shown only when no difference line explains the failure,
    // e.g. a column expected twice.
    return verdict(installed == expected, columnDifferences(installed, expected), lines(installed),
                   lines(expected));
}

::testing::AssertionResult sameConstraints(const std::vector<std::string>& installed,
                                           const std::vector<std::string>& expected) {
    return verdict(sorted(installed) == sorted(expected),
                   namedDifferences("constraint", installed, expected, constraintName), installed,
                   expected);
}

::testing::AssertionResult sameIndexes(const std::vector<std::string>& installed,
                                       const std::vector<std::string>& expected) {
    return verdict(sorted(installed) == sorted(expected),
                   namedDifferences("index", installed, expected, indexName), installed, expected);
}

std::vector<std::string> otherObjects(platform::OdbcConnection& c) {
    // Each query yields one ready-made line per object: relations other than tables, views and
    // indexes (by relkind), functions of schema public, non-internal triggers, and public
    // relations carrying a non-null ACL.
    const char* const queries[] = {
        "select case relkind when 'S' then 'sequence ' when 'm' then 'materialized view ' "
        "else 'relation (' || relkind::text || ') ' end || relname from pg_class "
        "where relnamespace = 'public'::regnamespace and relkind not in ('r', 'v', 'i') "
        "order by relname",
        "select 'function ' || proname from pg_proc "
        "where pronamespace = 'public'::regnamespace order by proname",
        "select 'trigger ' || tgname || ' on ' || tgrelid::regclass::text from pg_trigger "
        "where not tgisinternal order by tgname",
        "select 'privileges granted on ' || relname from pg_class "
        "where relnamespace = 'public'::regnamespace and relacl is not null order by relname",
    };
    Lines out;
    for (const char* sql : queries) {
        // A NULL cell becomes the text "NULL" rather than being skipped, so it still shows up as
        // an unexpected object.
        for (const auto& row : queryRows(c, sql)) out.push_back(row.at(0).value_or("NULL"));
    }
    return out;
}

::testing::AssertionResult holdsOnly(platform::OdbcConnection& c, const std::string& database,
                                     const std::vector<std::string>& tables,
                                     const std::vector<std::string>& views) {
    Lines out;
    const std::string owner = databaseOwner(c, database);
    // The owner is always expected to be Tarvo, whatever owner the TableShape values name.
    if (owner != "Tarvo") out.push_back("database " + database + " belongs to " + owner);
    const auto compare = [&](const std::string& what, const Lines& installed,
                             const Lines& expected) {
        // On a mismatch both whole sorted lists are printed, not the individual names, and an
        // empty list prints as nothing after the colon.
        if (sorted(installed) != sorted(expected)) {
            out.push_back(what + " installed: " + joined(sorted(installed)));
            out.push_back(what + " expected:  " + joined(sorted(expected)));
        }
    };
    compare("tables", tablesOf(c), tables);
    compare("views", viewsOf(c), views);
    for (const auto& other : otherObjects(c)) out.push_back("unexpected " + other);
    return verdict(out.empty(), out, {}, {});
}

::testing::AssertionResult installedExactly(platform::OdbcConnection& c,
                                            const std::string& database,
                                            const std::vector<TableShape>& tables,
                                            const std::vector<std::string>& views) {
    Lines names;
    for (const auto& table : tables) names.push_back(table.name);
    // Both checks run before the result is decided, so a failure shows the messages of both,
    // shapes first.
    const auto shapes = sameTables(c, tables);
    const auto rest = holdsOnly(c, database, names, views);
    if (shapes && rest) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shapes.message() << rest.message();
}

::testing::AssertionResult refused(const std::function<void()>& action, const std::string& sqlState,
                                   const std::string& named) {
    // Only platform::DbError is caught; any other exception thrown by the action propagates out of
    // the assertion.
    try {
        action();
    } catch (const platform::DbError& e) {
        if (e.sqlState() != sqlState) {
            return ::testing::AssertionFailure()
                   << "refused with " << e.sqlState() << " instead of " << sqlState << ": "
                   << e.serverText();
        }
        // The name must appear wrapped in double quotes in the server text, so a bare substring
        // elsewhere in the message does not count.
        if (!named.empty() && e.serverText().find("\"" + named + "\"") == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "refused with " << sqlState << ", but not for \"" << named
                   << "\": " << e.serverText();
        }
        return ::testing::AssertionSuccess();
    }
    // Reached only when the action returns normally.
    return ::testing::AssertionFailure() << "accepted, not refused with " << sqlState;
}

::testing::AssertionResult refused(platform::OdbcConnection& c, const std::string& sql,
                                   const std::string& sqlState, const std::string& named) {
    auto result = refused([&] { c.execute(sql); }, sqlState, named);
    // The statement is appended only to failures, so it appears in the gtest message next to the
    // reason.
    if (!result) result << "\n  statement: " << sql;
    return result;
}

long rowCount(platform::OdbcConnection& c, const std::string& from) {
    // `from` is pasted after "from", which is what allows "table where ..."; when no value comes
    // back the count is -1, and std::stol throws on text that is not a number.
    return std::stol(queryValue(c, "select count(*) from " + from).value_or("-1"));
}

::testing::AssertionResult rowCountsAre(platform::OdbcConnection& c,
                                        const std::vector<std::pair<std::string, long>>& counts) {
    Lines out;
    for (const auto& [from, expected] : counts) {
        // Each entry is queried in turn, so every mismatching count is reported, not only the
        // first.
        const long count = rowCount(c, from);
        if (count != expected) {
            out.push_back(from + ": " + std::to_string(count) + " rows, expected " +
                          std::to_string(expected));
        }
    }
    return verdict(out.empty(), out, {}, {});
}

// All tables go into a single truncate statement, with their names separated by ", ".
void emptyAllTables(platform::OdbcConnection& c) { c.execute("truncate " + joined(tablesOf(c))); }

InstalledDatabase::InstalledDatabase(const std::string& name) {
    // recreateDatabase drops the database first, ending other sessions on it, so the connection is
    // opened only after the schema script has run.
    recreateDatabase(name);
    connection_ = connectSuperuser(name);
}

}  // namespace crearbd::test
