// The migration with its keys and indexes taken off for the loads and put back after them
// ends with the database that the load checked row by row ends with: the same catalog and
// the same values, read on the server's side with psql; a key or constraint that no longer
// holds rolls everything back and names its table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "migration/key_suspension.h"
#include "migration/migration_engine.h"
#include "migration/migration_plan.h"
#include "migration/table_emptying.h"
#include "migration_support.h"
#include "platform/db_error.h"
#include "platform/desktop/desktop_source.h"

using namespace crearbd;
using namespace crearbd::test;
using migration::IntegrityChecks;

namespace {

// What the catalog says of every constraint, index, view and trigger of the public schema,
// one row each, read with psql.
std::vector<Row> catalogOf(const std::string& database) {
    const std::string objects =
        "select 'constraint' as kind, conrelid::regclass::text as rel, conname::text as name, "
        "  pg_get_constraintdef(oid) as def, convalidated::text as a, condeferrable::text as b, "
        "  condeferred::text as c, obj_description(oid, 'pg_constraint') as comment "
        "from pg_constraint where connamespace = 'public'::regnamespace "
        "union all "
        "select 'index', i.indrelid::regclass::text, x.relname::text, "
        "  pg_get_indexdef(i.indexrelid), i.indisclustered::text, i.indisreplident::text, "
        "  i.indisvalid::text, obj_description(i.indexrelid, 'pg_class') "
        "from pg_index i join pg_class x on x.oid = i.indexrelid "
        "where x.relnamespace = 'public'::regnamespace "
        "union all "
        "select 'view', c.relname::text, '', pg_get_viewdef(c.oid), '', '', '', null "
        "from pg_class c where c.relkind = 'v' and c.relnamespace = 'public'::regnamespace "
        "union all "
        "select 'trigger', tgrelid::regclass::text, tgname::text, pg_get_triggerdef(oid), "
        "  tgenabled::text, '', '', null "
        "from pg_trigger where not tgisinternal";
    std::string list;
    for (const char* column : {"kind", "rel", "name", "def", "a", "b", "c", "comment"})
        list += std::string(list.empty() ? "" : ", ") + serverBytesOf(column);
    auto rows = serverRows(database, "select " + list + " from (" + objects + ") o");
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The values of every table; the audit trail's entries without their time, which is the
// migration's own.
Snapshot valuesOf(const std::string& database) {
    Snapshot values = snapshot(database);
    if (values.count("usuario_bitacora") != 0) {
        std::string list;
        for (const char* column :
             {"id", "usuario", "pc", "accion", "tabla", "contrato", "detalles"})
            list += std::string(list.empty() ? "" : ", ") + serverBytesOf(column);
        values["usuario_bitacora"] =
            serverRows(database, "select " + list + " from usuario_bitacora order by id");
    }
    return values;
}

struct Database {
    Snapshot values;
    std::vector<Row> catalog;
};

Database databaseNow(const std::string& database) {
    return {valuesOf(database), catalogOf(database)};
}

void migrate(RecordingView& view, const std::filesystem::path& file, const std::string& password,
             const std::string& database, IntegrityChecks checks) {
    migrateWithEngine(view, file, password, database, checks);
}

void upgradeCorsal() {
    auto tarvo = connectAs("Tarvo", testCredentials().require("ClaveRol"), "Corsal");
    runScript(*tarvo, "QNueva");
}

// What an office may have added to Empres: a deferred foreign key never validated, comments,
// a clustered key, a table outside the plan pointing into it, and a view that groups by a
// key (so that key cannot go while the view stands).
void bendEmpres() {
    auto c = connectSuperuser("Empres");
    c->execute(
        "alter table folios drop constraint folios_idmesano_fkey;"
        "alter table folios add constraint folios_idmesano_fkey foreign key (idmesano) "
        "  references mesano(idmesano) on update cascade on delete cascade "
        "  deferrable initially deferred not valid;"
        "comment on constraint oficina_pkey on oficina is 'clave de la oficina, O''Neil';"
        "create index foliar_consumo on foliar (idruta, consumo desc) with (fillfactor = 70);"
        "comment on index foliar_consumo is 'consumos';"
        "create unique index folios_ui on folios (idoficina, idmesano, idruta) where idruta > 0;"
        "alter table foliar cluster on foliar_consumo;"
        "alter table ueb cluster on ueb_pkey;"
        "create table nota (id integer primary key, idempresa smallint "
        "  references empresa(idempresa) on delete set null);"
        "insert into nota values (1, null);"
        "create view empresas_por_ueb as select e.idempresa, e.empresa, count(u.idueb) "
        "  from empresa e left join ueb u on u.idempresa = e.idempresa group by e.idempresa;");
}

// The source migrated once already, checked row by row: the target a second migration
// finds.
void migrateBefore(const std::filesystem::path& file, const std::string& password,
                   const std::string& database) {
    WorkingFolder work;
    RecordingView view;
    migrate(view, file, password, database, IntegrityChecks::PerRow);
    ASSERT_EQ(view.scripted.messages(), std::vector<std::string>{"Proceso terminado"});
}

// Tables outside the plan that point into a filled Empres: one whose every row a cascade
// takes, and one that keeps a row no key refers with.
constexpr const char* kCascadedVisits =
    "create table visita (id integer primary key, idoficina smallint not null "
    "  references oficina(idoficina) on delete cascade);"
    "insert into visita select idoficina, idoficina from oficina;"
    "create table queja (id integer primary key, idoficina smallint references oficina);"
    "insert into queja values (1, null);";
// A table outside the plan that a cascade reaches but does not empty: a row refers to no
// office.
constexpr const char* kUnreachedNotice =
    "create table aviso (id integer primary key, idoficina smallint "
    "  references oficina(idoficina) on delete cascade);"
    "insert into aviso select idoficina, idoficina from oficina;"
    "insert into aviso values (-1, null);";

bool emptiedByTruncate(const std::string& database) {
    auto c = connectSuperuser(database);
    c->begin();
    const bool truncates =
        migration::TableEmptying::inspect(*c, migration::planFor(database)).truncates();
    c->rollback();
    return truncates;
}

TEST(IntegrityChecks, KeysTakenOffAndPutBackLeaveTheDatabaseOfTheRowCheckedLoad) {
    SourceFolder folder;
    const std::string corsal = testCredentials().require("ClaveCorsalMdb");
    const std::string empres = testCredentials().require("ClaveEmpresMdb");

    // The generator's Corsal, the fixture's Empres with objects an office may have added, and
    // an upgraded Corsal whose audit trail logs each row the load inserts.
    const auto generated = folder.path("g", "Corsal.mdb");
    tarvo::writeGeneratedCorsal(generated, {600, 500, 6000, 2500, 600, 1}, corsal);
    const auto empresFile = folder.path("e", "Empres.mdb");
    const auto upgradedFile = folder.path("u", "Corsal.mdb");
    {
        tarvo::empresSource(empres).write(empresFile);
        auto source = tarvo::corsalSource(corsal);
        auto& meters = source.table("Metro");
        meters.columns.push_back({"Causa", tarvo::ColumnType::Text, 30});
        for (auto& row : meters.rows) row.push_back(tarvo::Value::text("Roto"));
        source.write(upgradedFile);
    }
    struct Run {
        const char* name;
        std::string database;
        std::filesystem::path file;
        std::string password;
        std::function<void()> prepare;
        bool truncates;  // whether the keys-off migration empties with TRUNCATE
    };
    const auto filledEmpres = [&](const char* outside) {
        return [&, outside] {
            bendEmpres();
            migrateBefore(empresFile, empres, "Empres");
            connectSuperuser("Empres")->execute(outside);
        };
    };
    const Run runs[] = {
        {"Corsal generado", "Corsal", generated, corsal, [] {}, true},
        {"Corsal generado, ya migrado", "Corsal", generated, corsal,
         [&] { migrateBefore(generated, corsal, "Corsal"); }, true},
        {"Empres con añadidos", "Empres", empresFile, empres, bendEmpres, true},
        {"Empres ya migrado, con tablas de fuera que apuntan a él", "Empres", empresFile, empres,
         filledEmpres(kCascadedVisits), true},
        {"Empres ya migrado, con una tabla que la cascada no vacía", "Empres", empresFile, empres,
         filledEmpres(kUnreachedNotice), false},
        {"Corsal actualizado", "Corsal", upgradedFile, corsal, upgradeCorsal, false},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        Database after[2];
        for (const auto checks : {IntegrityChecks::PerRow, IntegrityChecks::AfterLoads}) {
            recreateDatabase(run.database);
            run.prepare();
            EXPECT_EQ(emptiedByTruncate(run.database), run.truncates);
            const auto catalogBefore = catalogOf(run.database);
            WorkingFolder work;
            RecordingView view;
            migrate(view, run.file, run.password, run.database, checks);
            ASSERT_EQ(view.scripted.messages(), std::vector<std::string>{"Proceso terminado"});
            auto& now = after[checks == IntegrityChecks::AfterLoads];
            now = databaseNow(run.database);
            EXPECT_EQ(now.catalog, catalogBefore);
        }
        EXPECT_EQ(after[1].catalog, after[0].catalog);
        EXPECT_EQ(after[1].values, after[0].values);
        std::size_t rows = 0;
        for (const auto& [table, values] : after[1].values) rows += values.size();
        EXPECT_GT(rows, 40u);
    }
}

// Inside the transaction: every key, constraint and index of the plan's tables is gone but
// what a view needs, and each comes back as it was; a trigger of the database's own keeps
// everything in place.
TEST(IntegrityChecks, TakingOffLeavesOnlyWhatOthersDependOn) {
    recreateDatabase("Empres");
    bendEmpres();
    const auto before = catalogOf("Empres");
    auto c = connectSuperuser("Empres");
    const auto plan = migration::planFor("Empres");
    c->begin();
    const auto keys = migration::KeySuspension::takeOff(*c, plan.tablesToFill);
    EXPECT_EQ(queryValue(*c, "show maintenance_work_mem"), "256MB");
    // The session's process sorts beside the workers: no more of them than the other cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(queryValue(*c, "show max_parallel_maintenance_workers"),
              std::to_string(std::min(2u, cores - 1)));
    // The key of empresa stays for the view; the key of nota and the index of its own.
    EXPECT_EQ(queryRows(*c,
                        "select conname::text from pg_constraint where connamespace = "
                        "'public'::regnamespace and conrelid in ('empresa'::regclass, "
                        "'mesano'::regclass, 'ueb'::regclass, 'municipio'::regclass, "
                        "'oficina'::regclass, 'oficinames'::regclass, 'folios'::regclass, "
                        "'foliar'::regclass, 'cuentasxcobrar'::regclass, "
                        "'cuenta_pagoanticipado'::regclass, 'nota'::regclass) "
                        "and contype in ('p', 'u', 'f') order by 1"),
              (std::vector<Row>{{"empresa_pkey"}, {"nota_pkey"}}));
    EXPECT_EQ(queryValue(*c,
                         "select count(*) from pg_indexes where indexname in ('foliar_consumo', "
                         "'folios_ui', 'ueb_pkey')"),
              "0");
    std::vector<std::string> owners;
    keys.putBack(*c, [&owners](const std::string& table) { owners.push_back(table); });
    EXPECT_NE(std::find(owners.begin(), owners.end(), "nota"), owners.end());
    EXPECT_NE(std::find(owners.begin(), owners.end(), "cuenta_pagoanticipado"), owners.end());
    c->commit();
    EXPECT_EQ(catalogOf("Empres"), before);

    // A trigger of its own on a table of the plan: nothing is taken off.
    c->execute(
        "create function sello() returns trigger language plpgsql as "
        "$$ begin return new; end $$;"
        "create trigger sello before insert on oficinames for each row execute function sello()");
    c->begin();
    EXPECT_TRUE(migration::KeySuspension::takeOff(*c, plan.tablesToFill).empty());
    c->rollback();
}

// A fresh Empres filled by a migration of the fixture's Empres.mdb (written into `folder`).
std::filesystem::path migratedEmpres(const SourceFolder& folder, const std::string& password) {
    recreateDatabase("Empres");
    const auto file = folder.path("e", "Empres.mdb");
    tarvo::empresSource(password).write(file);
    migrateBefore(file, password, "Empres");
    return file;
}

// TRUNCATE only where it does what the deletes do, read on a filled Empres with what an
// office may have added around it (each case inside a transaction rolled back).
TEST(IntegrityChecks, TruncateOnlyWhereTheDeletesWouldEmptyTheSameTablesAndRefuseNothing) {
    SourceFolder folder;
    migratedEmpres(folder, testCredentials().require("ClaveEmpresMdb"));
    const struct {
        const char* name;
        std::string added;
        bool truncates;
    } cases[] = {
        {"nada añadido", "", true},
        {"tablas de fuera que una cascada vacía o que no apuntan", kCascadedVisits, true},
        {"una fila que la cascada no alcanza", kUnreachedNotice, false},
        {"una fila que una clave sin cascada defiende",
         "create table queja (id integer, idoficina smallint references oficina);"
         "insert into queja select 1, min(idoficina) from oficina;",
         false},
        {"una fila que una clave restrict defiende",
         "create table queja (id integer, idoficina smallint references oficina "
         "  on delete restrict);"
         "insert into queja select 1, min(idoficina) from oficina;",
         false},
        {"una fila que set null cambiaría",
         "create table nota (id integer, idempresa smallint references empresa "
         "  on delete set null);"
         "insert into nota select 1, min(idempresa) from empresa;",
         false},
        {"una clave que se comprueba al confirmar",
         "create table queja (id integer, idoficina smallint references oficina "
         "  deferrable initially deferred);",
         false},
        {"un disparador en una tabla que la cascada vacía",
         std::string(kCascadedVisits) +
             "create function sello() returns trigger language plpgsql as "
             "$$ begin return old; end $$;"
             "create trigger sello before delete on visita for each row execute function "
             "sello();",
         false},
        {"una tabla que hereda de una vaciada", "create table mesano_antiguo () inherits (mesano);",
         false},
        {"una regla en una tabla vaciada",
         "create table borrada (id smallint);"
         "create rule guarda as on delete to mesano do also insert into borrada "
         "values (old.idmesano);",
         false},
    };
    auto c = connectSuperuser("Empres");
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        c->begin();
        if (!t.added.empty()) c->execute(t.added);
        EXPECT_EQ(migration::TableEmptying::inspect(*c, migration::planFor("Empres")).truncates(),
                  t.truncates);
        c->rollback();
    }
    // A fresh Corsal: every filled table is truncated, and loads frozen rows.
    recreateDatabase("Corsal");
    auto corsal = connectSuperuser("Corsal");
    corsal->begin();
    const auto emptying = migration::TableEmptying::inspect(*corsal, migration::planFor("Corsal"));
    for (const auto& table : migration::planFor("Corsal").tablesToFill)
        EXPECT_TRUE(emptying.truncated(table)) << table;
    corsal->rollback();
}

// A row of a table outside the plan that a key without cascade defends refuses the
// migration as the deletes always did, and nothing changes.
TEST(IntegrityChecks, ARowThatAKeyDefendsStillRefusesTheMigration) {
    SourceFolder folder;
    const std::string password = testCredentials().require("ClaveEmpresMdb");
    const auto file = migratedEmpres(folder, password);
    connectSuperuser("Empres")->execute(
        "create table queja (id integer primary key, idoficina smallint references oficina);"
        "insert into queja select 1, min(idoficina) from oficina;");
    const auto before = databaseNow("Empres");
    WorkingFolder work;
    RecordingView view;
    try {
        migrate(view, file, password, "Empres", IntegrityChecks::AfterLoads);
        ADD_FAILURE() << "la migración terminó";
    } catch (const platform::DbError& e) {
        EXPECT_EQ(e.sqlState(), "23503") << e.what();
    }
    EXPECT_EQ(view.scripted.messages(), std::vector<std::string>{"Error migrando la tabla "});
    const auto now = databaseNow("Empres");
    EXPECT_EQ(now.catalog, before.catalog);
    EXPECT_EQ(now.values, before.values);
}

void addOrphanConsumption(tarvo::SourceFile& source) {
    auto& consumption = source.table("Metro_Consumo");
    auto row = consumption.rows.front();
    row[consumption.column("idmetro")] = tarvo::Value::integer(9999);
    consumption.rows.push_back(row);
}

void addRepeatedMeter(tarvo::SourceFile& source) {
    auto& meters = source.table("Metro");
    meters.rows.push_back(meters.rows.front());
}

// A key that no longer holds after the loads: the whole migration is rolled back, over the
// data of an earlier migration, and the message names the table that owns the key.
TEST(IntegrityChecks, AKeyThatNoLongerHoldsRollsBackAndNamesItsTable) {
    recreateDatabase("Corsal");
    const std::string password = testCredentials().require("ClaveCorsalMdb");
    SourceFolder folder;
    const auto good = folder.path("g", "Corsal.mdb");
    tarvo::corsalSource(password).write(good);
    WorkingFolder work;
    {
        RecordingView view;
        migrate(view, good, password, "Corsal", IntegrityChecks::AfterLoads);
        ASSERT_EQ(view.scripted.messages(), std::vector<std::string>{"Proceso terminado"});
    }
    const auto before = databaseNow("Corsal");
    // The failures come after a TRUNCATE of the filled tables: it is rolled back too.
    EXPECT_TRUE(emptiedByTruncate("Corsal"));

    const struct {
        const char* name;
        void (*bend)(tarvo::SourceFile&);
        const char* table;
        const char* sqlState;
    } cases[] = {
        {"consumo de un metro que no existe", addOrphanConsumption, "Metro_Consumo", "23503"},
        {"metro repetido", addRepeatedMeter, "Metro", "23505"},
    };
    for (const auto& c : cases) {
        for (const auto checks : {IntegrityChecks::AfterLoads, IntegrityChecks::PerRow}) {
            SCOPED_TRACE(std::string(c.name) +
                         (checks == IntegrityChecks::AfterLoads ? " (al final)" : " (por fila)"));
            auto source = tarvo::corsalSource(password);
            c.bend(source);
            const auto file = folder.path(c.name, "Corsal.mdb");
            source.write(file);
            RecordingView view;
            try {
                migrate(view, file, password, "Corsal", checks);
                ADD_FAILURE() << "la migración terminó";
            } catch (const platform::DbError& e) {
                EXPECT_EQ(e.sqlState(), c.sqlState) << e.what();
            }
            EXPECT_EQ(view.scripted.messages(),
                      std::vector<std::string>{std::string("Error migrando la tabla ") + c.table});
            const auto now = databaseNow("Corsal");
            EXPECT_EQ(now.catalog, before.catalog);
            EXPECT_EQ(now.values, before.values);
        }
    }
}

}  // namespace
