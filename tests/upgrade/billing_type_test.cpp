// The correction of the billing type of every contract by the Corsal upgrade: a table of
// contracts with their meters and the value each must end with.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "upgrade_support.h"

namespace crearbd::test {
namespace {

// One row of metro for a contract; a nullopt roto is written as SQL null, so the correction also
// sees meters whose broken state is unknown.
struct Meter {
    int idmesanofin;  // 0: the contract's current meter
    std::optional<bool> roto;
};

// One contract row: servacu and cerrado go into contrato as given (nullopt cerrado becomes null),
// before is the tipofacturado written first and expected is the value it must hold after the
// upgrade.
struct ContractCase {
    const char* what;
    const char* servacu;
    std::optional<bool> cerrado;
    const char* before;
    std::vector<Meter> meters;
    const char* expected;
};

// Order matters: a case's contract number is its index plus one, so the rows of the scratch table
// aaa (13 and 14) name the cases "sin medidor con 2" and "sin medidor con 0", whose expected "0"
// must still come out.
const std::vector<ContractCase> kCases = {
    {"abierto con un medidor actual sano", "S", false, "0", {{0, false}}, "1"},
    {"abierto con medidores actuales sano y roto", "S", false, "0", {{0, false}, {0, true}}, "2"},
    {"abierto con un medidor actual roto", "S", false, "1", {{0, true}}, "2"},
    {"paralizado abierto con medidor sano", "P", false, "0", {{0, false}}, "1"},
    {"sin acueducto con medidor actual", "N", false, "1", {{0, false}}, "0"},
    {"sin acueducto y sin medidor", "N", false, "2", {}, "0"},
    {"cerrado con medidor roto conserva 1", "S", true, "1", {{0, true}}, "1"},
    {"cerrado con medidor sano conserva otro valor", "S", true, "7", {{0, false}}, "7"},
    {"cerrado nulo con medidor sano conserva 2", "S", std::nullopt, "2", {{0, false}}, "2"},
    {"abierto con roto nulo conserva", "S", false, "2", {{0, std::nullopt}}, "2"},
    {"abierto con roto nulo y uno sano", "S", false, "0", {{0, std::nullopt}, {0, false}}, "1"},
    {"medidores ya retirados", "S", false, "1", {{5, false}, {6, true}}, "0"},
    {"sin medidor con 2", "S", false, "2", {}, "0"},
    {"sin medidor con 0", "S", false, "0", {}, "0"},
    {"sin medidor con otro valor", "S", false, "5", {}, "5"},
    {"cerrado sin medidor actual con 1", "S", true, "1", {{3, false}}, "0"},
    {"cerrado nulo sin medidor con 2", "S", std::nullopt, "2", {}, "0"},
};

std::string sqlBool(const std::optional<bool>& value) {
    if (!value) return "null";
    return *value ? "true" : "false";
}

// Builds a single script: one tipometro and one ruta, both with id 1, that every contract and
// meter refers to, then each case's contract and its meters.
void insertCases(platform::OdbcConnection& c) {
    std::string sql =
        "insert into tipometro (idtipometro) values (1);"
        "insert into ruta (idruta) values (1);";
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const auto& k = kCases[i];
        // The contract number is the case's index plus one, e.g. the third case is contract 3; the
        // checks rely on this to pair rows with cases.
        const std::string contract = std::to_string(i + 1);
        sql +=
            "insert into contrato (idruta, contrato, nombre, direccion, npersonas, servacu, "
            "servalc, tipofacturado, cerrado) values (1, " +
            contract + ", 'Titular', 'Calle', 1, '" + k.servacu + "', 'S', '" + k.before + "', " +
            sqlBool(k.cerrado) + ");";
        for (std::size_t m = 0; m < k.meters.size(); ++m) {
            // idmetro is (contract × 10) + meter index and idmesanoini is the index plus one, e.g.
            // the second meter of contract 2 is 21 with idmesanoini 2; the ids stay distinct while
            // no case has ten meters.
            sql +=
                "insert into metro (idmetro, idmesanoini, contrato, idtipometro, "
                "idmesanofin, roto) values (" +
                std::to_string((i + 1) * 10 + m) + ", " + std::to_string(m + 1) + ", " + contract +
                ", 1, " + std::to_string(k.meters[m].idmesanofin) + ", " +
                sqlBool(k.meters[m].roto) + ");";
        }
    }
    c.execute(sql);
}

// Writes back only each contract's starting tipofacturado; meters, cerrado and servacu stay as
// inserted, so the second run sees the same inputs.
void resetBillingTypes(platform::OdbcConnection& c) {
    std::string sql;
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        sql += "update contrato set tipofacturado = '" + std::string(kCases[i].before) +
               "' where contrato = " + std::to_string(i + 1) + ";";
    }
    c.execute(sql);
}

void expectCorrectedBillingTypes(platform::OdbcConnection& c) {
    // Ordered by contrato, row i is contract i + 1, which is kCases[i].
    const auto rows = queryRows(c, "select contrato, tipofacturado from contrato order by 1");
    // Stops before indexing if the upgrade added or removed contracts.
    ASSERT_EQ(rows.size(), kCases.size());
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        EXPECT_EQ(rows[i][1], kCases[i].expected) << kCases[i].what;
    }
}

TEST(UpgradeBillingType, EveryContractEndsWithTheRuleOfItsMeters) {
    recreateDatabase("Corsal");
    auto c = connectSuperuser("Corsal");
    insertCases(*c);
    // Scratch tables left behind under the names the correction uses, of any shape.
    c->execute(
        "create table aaa (contrato integer); insert into aaa values (13), (14);"
        "create table bbb (nota text); insert into bbb values ('x');"
        "create table ttt (contrato integer, otra text);");

    ASSERT_NO_THROW(runAsTarvo("Corsal", "QNueva"));
    {
        SCOPED_TRACE("first run");
        expectCorrectedBillingTypes(*c);
        for (const char* scratch : {"aaa", "bbb", "ttt"}) {
            // to_regclass gives null for a name that resolves to no relation, so nullopt means the
            // scratch table was dropped.
            EXPECT_EQ(queryValue(*c, std::string("select to_regclass('public.") + scratch + "')"),
                      std::nullopt)
                << scratch;
        }
    }

    // Again from the same starting values, now with everything of the first run in place.
    resetBillingTypes(*c);
    // A second run must give the same results with the first run's tables and the upgraded schema
    // already there.
    ASSERT_NO_THROW(runAsTarvo("Corsal", "QNueva"));
    SCOPED_TRACE("second run");
    expectCorrectedBillingTypes(*c);
}

}  // namespace
}  // namespace crearbd::test
