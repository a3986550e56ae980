// A generated Corsal.mdb of any size, for the benchmarks: the tables of the migration with
// realistic rows that keep the targets' keys and foreign keys.

#include <array>
#include <stdexcept>

#include "tarvo_sources.h"
#include "value_shorthand.h"

namespace crearbd::test::tarvo {
namespace {

// Sixteen first names, all but one with an accented letter or ñ, so generated names put non-ASCII
// text into the file.
constexpr std::array<const char*, 16> kNames = {
    "José",  "María", "Ángel", "Begoña", "Núñez",   "Inés",   "Raúl", "Lucía",
    "Óscar", "Ramón", "Sofía", "Tomás",  "Yolanda", "Héctor", "Iván", "Mónica"};
constexpr std::array<const char*, 16> kSurnames = {
    "Pérez",   "Fernández", "Martínez", "Gómez",   "Suárez", "Peña",    "Ibáñez", "Díaz",
    "Álvarez", "Rodríguez", "Muñoz",    "Sánchez", "Cortés", "Jiménez", "López",  "Güell"};
constexpr std::array<const char*, 8> kStreets = {"Calle Martí",  "Avda. de la Paz", "Calle Maceo",
                                                 "Calzada Real", "Calle Ñeque",     "Paseo del Río",
                                                 "Calle 23",     "Callejón Suárez"};
constexpr std::array<const char*, 6> kNuclei = {"Este", "Norte", "Sur", "Oeste", "Playa", "Loma"};
constexpr std::array<const char*, 3> kServices = {"S", "N", "P"};

// Wraps any index into the list, so callers can pass ever-growing counters: pick(kNuclei, 8) is
// "Sur", since 8 % 6 = 2.
const char* pick(const auto& list, std::size_t k) { return list[k % list.size()]; }

using namespace shorthand;

// Takes the first name from k, the first surname from k / 3 and the second from k / 7 + 5, so
// neighbouring rows share surnames but differ in first name: k = 10 gives "Sofía Gómez Ibáñez"
// (kNames[10], kSurnames[3], kSurnames[6]).
std::string person(std::size_t k) {
    return std::string(pick(kNames, k)) + " " + pick(kSurnames, k / 3) + " " +
           pick(kSurnames, k / 7 + 5);
}

// At most 30 characters: a street, a number and, now and then, a line break.
std::string address(std::size_t k) {
    // The street changes every second k and the house number runs 1 to 900: k = 5 gives "Calle
    // Maceo #6".
    std::string a = std::string(pick(kStreets, k / 2)) + " #" + std::to_string(k % 900 + 1);
    // Every 53rd row, k = 0 included, gets a CR LF and a second line, so the Direccion text column
    // carries an embedded line break.
    if (k % 53 == 0) a += "\r\ne/ 5 y 7";
    return a;
}

// Distinct for each k, in steps of seven: k = 3 gives "SN1000021".
std::string serial(std::size_t k) { return "SN" + std::to_string(1000000 + k * 7); }

std::string folio(std::size_t k) {
    // Taking k modulo 1000000 keeps at most six digits, so the padding count below never goes
    // negative.
    std::string digits = std::to_string(k % 1000000);
    // Pads to six digits after the prefix, eight characters in all: k = 42 gives "AB000042".
    return std::string("AB") + std::string(6 - digits.size(), '0') + digits;
}

// Both take a 1-based month id of MesAno: id 1 is month 1 of 2023, id 13 month 1 of 2024, id 24
// month 12 of 2024.
int yearOf(std::size_t month) { return 2023 + static_cast<int>((month - 1) / 12); }
int monthOf(std::size_t month) { return static_cast<int>((month - 1) % 12) + 1; }

}  // namespace

// Checks the volumes, then adds each table in a fixed order through fill(). Each row lambda must
// list its values in the column order of that table's layout. Ids and contract numbers are derived
// from the row index, so foreign keys point at rows written earlier. Last, it sets the password
// and writes the file.
std::vector<std::pair<std::string, std::size_t>> writeGeneratedCorsal(
    const std::filesystem::path& file, const CorsalVolumes& v, const std::string& password) {
    // Rejects volumes that break the 24-month fit. It also rejects a zero contrato or metro, which
    // the row lambdas below divide by (k % v.metro, k % v.contrato).
    if (v.contrato == 0 || v.metro == 0 || v.metro > v.contrato || v.metroConsumo > 24 * v.metro ||
        v.recibo > 24 * v.contrato || v.prefoliar > 24 * v.contrato)
        throw std::invalid_argument("volúmenes imposibles");

    // Fixed at 24 so that every month id used below names one of the MesAno rows 1 to 24.
    const std::size_t months = 24;
    const std::size_t routes = 40 * v.small;
    const std::size_t readers = 20;
    const std::size_t bosses = 5;
    const std::size_t advances = 100 * v.small;
    const std::size_t deliveries = 200 * v.small;
    const std::size_t cancellations = 50 * v.small;
    const std::size_t vouchers = 100 * v.small;
    // Capped at contrato so that contract(k) for k < perContract always names an existing
    // contract; with small = 1 and 50000 contracts it is 500.
    const std::size_t perContract = std::min<std::size_t>(500 * v.small, v.contrato);
    // The k-th Contrato row gets contract number 100000 + k; Metro, PreFoliar, Recibo and the
    // PagoAdel tables call the same function to reference existing contracts.
    auto contract = [](std::size_t k) { return static_cast<std::int64_t>(100000 + k); };

    mdb::MdbWriter w;
    std::vector<std::pair<std::string, std::size_t>> counts;
    std::vector<SourceTable> layouts = corsalLayouts();
    // Matches the layout name exactly, with case counting here, and adds a new writer table with
    // its columns; an unknown name throws std::out_of_range. Each call adds a table, so each name
    // is filled once.
    auto table = [&](const char* name) -> mdb::MdbTable& {
        for (auto& l : layouts) {
            if (l.name == name) return w.addTable(l.name, l.columns);
        }
        throw std::out_of_range(name);
    };
    // Calls row(k) for k = 0 to rows - 1 and records (name, rows), so counts follows the fill
    // order.
    auto fill = [&](const char* name, std::size_t rows, const auto& row) {
        auto& out = table(name);
        for (std::size_t k = 0; k < rows; ++k) out.addRow(row(k));
        counts.emplace_back(name, rows);
    };

    // k = 12 gives id 13, month 1, year "2024".
    fill("MesAno", months, [&](std::size_t k) -> std::vector<Value> {
        return {i(k + 1), i(monthOf(k + 1)), t(std::to_string(yearOf(k + 1)))};
    });
    // One office row whose 17 values follow the Oficina columns; c(10000) is a currency of 1 and
    // c(3000) one of 0.3, and the numeric tarifaxnorma gets a decimal value.
    fill("Oficina", 1, [&](std::size_t) -> std::vector<Value> {
        return {i(3),
                i(21),
                t("Pinar del Río"),
                i(2),
                t("Empresa de Acueducto y Alcantarillado"),
                i(4),
                t("UEB Consolación"),
                i(5),
                t("Viñales"),
                c(10000),
                c(3000),
                d(3),
                Value::decimal("0.25"),
                i(3),
                i(6),
                b(true),
                b(false)};
    });
    fill("Ruta", routes, [&](std::size_t k) -> std::vector<Value> {
        return {i(k + 1), b(k % 11 == 0), b(k % 2 == 0), b(k % 13 == 0)};
    });
    // Route k % routes + 1 and consecutive k / routes + 1 give each row its own pair: with 40
    // routes, k = 85 is route 6, consecutive 3. The route is null every 211th row and the
    // consecutive every 97th, both at k = 0. ServAcu is "N" only on multiples of 7.
    fill("Contrato", v.contrato, [&](std::size_t k) -> std::vector<Value> {
        return {k % 211 == 0 ? n() : i(k % routes + 1),
                k % 97 == 0 ? n() : i(k / routes + 1),
                i(contract(k)),
                k % 5 == 0 ? n() : t(pick(kNuclei, k)),
                t(person(k)),
                t(address(k)),
                i(k % 8 + 1),
                t(pick(kServices, k % 7 == 0 ? 1 : 0)),
                t(pick(kServices, k % 3)),
                t(std::to_string(k % 3)),
                b(k % 41 == 0),
                k % 4 == 0 ? n() : t("S"),
                k % 4 == 0 ? n() : t("N")};
    });
    // Five models with ids 1 to 5, the range Metro's k % 5 + 1 points at, and diameters 15, 20, …
    // 35.
    fill("TipoMetro", 5, [&](std::size_t k) -> std::vector<Value> {
        static const char* const models[] = {"Zenner MTK", "Elster V100", "Sensus 620",
                                             "Itrón Flodis", "Genérico ½\""};
        return {i(k + 1), t(models[k]), i(15 + 5 * static_cast<std::int64_t>(k)), i(5), i(96)};
    });
    // Meter k belongs to contract(k), one meter per contract, which is why metro must not exceed
    // contrato. For k = 2: before 74, used 26, current reading 100, consumo 26.5, importe
    // c(352950), 35.295. Install years run 1990 to 2023 and days 1 to 28, so every month is valid;
    // every third date gets a time of 10:00.
    fill("Metro", v.metro, [&](std::size_t k) -> std::vector<Value> {
        const auto before = static_cast<std::int64_t>((k * 37) % 90000);
        const auto used = static_cast<std::int64_t>((k * 13) % 60);
        return {i(k + 1),
                i(k % months + 1),
                i(contract(k)),
                i(k % 5 + 1),
                k % 9 == 0 ? n() : t(serial(k)),
                k % 17 == 0 ? n()
                            : dt(1990 + static_cast<int>(k % 34), static_cast<int>(k % 12) + 1,
                                 static_cast<int>(k % 28) + 1, k % 3 == 0 ? 10 : 0, 0, 0),
                i(before),
                i(0),
                k % 23 == 0 ? n() : i(before + used),
                d(static_cast<double>(used) + 0.25 * static_cast<double>(k % 4)),
                i(k % 8 + 1),
                c(used * 13575),
                b(k % 29 == 0),
                i(k % 29 == 0 ? 2 : 0)};
    });
    // The ci is 11 digits. Three rows in four get a memo with two CR LF line breaks.
    fill("LectorCobrador", readers, [&](std::size_t k) -> std::vector<Value> {
        return {i(k + 1), t(person(k * 5)), k % 3 == 0 ? n() : t(std::to_string(85010112345 + k)),
                dt(2015 + static_cast<int>(k % 8), 3, 1),
                k % 4 == 0 ? n()
                           : t("Reparto " + std::to_string(k) +
                               ":\r\nzona norte, rutas pares.\r\nLlamar antes de las 9.")};
    });
    // posts[k] is indexed directly, so bosses must stay at most 5.
    fill("Directivo", bosses, [&](std::size_t k) -> std::vector<Value> {
        static const char* const posts[] = {"Director", "Económica", "Jefe de Facturación",
                                            "Comercial", "Técnico"};
        return {i(k + 1), t(person(k * 11)), t(posts[k])};
    });
    // Spreads the broken meters evenly: the step is metro / count, so 50000 meters and 1000 rows
    // give ids 1, 51, 101, …; when metro is at most 1000 * small the step is 1. The end month is
    // null on even rows and 24 otherwise.
    fill("Metro_Roto", std::min<std::size_t>(1000 * v.small, v.metro),
         [&](std::size_t k) -> std::vector<Value> {
             return {i(k * (v.metro / std::min<std::size_t>(1000 * v.small, v.metro)) + 1),
                     i(k % months + 1), k % 2 == 0 ? n() : i(months)};
         });
    // The meter cycles fastest and the month is k / metro + 1, so each (meter, month) pair appears
    // once and metroConsumo <= 24 * metro keeps the month within 24: with 5000 meters, k = 12345
    // is meter 2346, month 3.
    fill("Metro_Consumo", v.metroConsumo, [&](std::size_t k) -> std::vector<Value> {
        const auto used = static_cast<std::int64_t>((k * 13) % 60);
        // The first orphanReadings rows name meters metro + 1, metro + 2, …, each a different one
        // that does not exist.
        const std::size_t meter = k < v.orphanReadings ? v.metro + 1 + k : k % v.metro + 1;
        return {i(static_cast<std::int64_t>(meter)),
                i(k / v.metro + 1),
                k % 19 == 0 ? n() : i(k % 8 + 1),
                k % 17 == 0 ? n() : i(static_cast<std::int64_t>((k * 37) % 90000) + used),
                d(static_cast<double>(used) * 1.25 + static_cast<double>(k % 7) / 4.0),
                c(used * 13575 + static_cast<std::int64_t>(k % 10000))};
    });
    // Each contract once per month, in month order; prefoliar <= 24 * contrato keeps the month
    // within 24. A folio is null every sixth row and the tipofacturado every tenth.
    fill("PreFoliar", v.prefoliar, [&](std::size_t k) -> std::vector<Value> {
        return {i(k / v.contrato + 1),
                i(contract(k % v.contrato)),
                k % 10 == 0 ? n() : t(std::to_string(k % 3)),
                c(static_cast<std::int64_t>(k % 5000) * 125),
                c(static_cast<std::int64_t>(k % 800) * 375),
                k % 6 == 0 ? n() : t(folio(k))};
    });
    // The Ruta_Mes layout without its two key columns, read once; throws if that layout is absent.
    const std::vector<Column> figureColumns = [&] {
        for (const auto& l : layouts) {
            if (l.name == "Ruta_Mes")
                return std::vector<Column>(l.columns.begin() + 2, l.columns.end());
        }
        throw std::out_of_range("Ruta_Mes");
    }();
    // Covers routes × 12 (route, month) pairs, months 1 to 12. Each figure gets a value chosen by
    // its type; only Long, Currency and Double are handled, so a figure column of any other type
    // would leave the row short.
    fill("Ruta_Mes", routes * 12, [&](std::size_t k) -> std::vector<Value> {
        std::vector<Value> row = {i(k % routes + 1), i(k / routes + 1)};
        const auto base = static_cast<std::int64_t>(k);
        for (const auto& col : figureColumns) {
            if (col.type == ColumnType::Long) row.push_back(i(base % 300));
            if (col.type == ColumnType::Currency) row.push_back(c(base * 1375));
            if (col.type == ColumnType::Double) row.push_back(d(static_cast<double>(base) / 2));
        }
        return row;
    });
    fill("PagoAdel", advances, [&](std::size_t k) -> std::vector<Value> {
        const std::size_t month = k % months + 1;
        return {i(k + 1),
                i(month),
                dt(yearOf(month), monthOf(month), static_cast<int>(k % 28) + 1),
                t(std::to_string(yearOf(month))),
                t(std::to_string(10000 + k).substr(1)),
                i(k % readers + 1),
                i(k % 30),
                c(static_cast<std::int64_t>(k) * 45500),
                b(k % 2 == 0)};
    });
    fill("Recibo_Entrega", deliveries, [&](std::size_t k) -> std::vector<Value> {
        return {i(k + 1),
                k % 10 == 0 ? n() : i(k % readers + 1),
                dt(2023, static_cast<int>(k % 12) + 1, static_cast<int>(k % 28) + 1, 9, 30, 0),
                i(k % 50),
                c(static_cast<std::int64_t>(k) * 10250),
                b(k % 3 == 0)};
    });
    // Five detail rows per delivery, cycling through delivery ids 1 to deliveries, with receipt
    // ids 1 to 5 × deliveries.
    fill("Recibo_Entrega_D", deliveries * 5, [&](std::size_t k) -> std::vector<Value> {
        return {i(k % deliveries + 1), i(k + 1)};
    });
    fill("Recibo_Cancelacion", cancellations, [&](std::size_t k) -> std::vector<Value> {
        const std::size_t month = k % months + 1;
        return {i(k + 1),
                i(month),
                dt(yearOf(month), monthOf(month), 15),
                t(std::to_string(yearOf(month))),
                t("C" + std::to_string(k)),
                i(k % bosses + 1),
                i(k % 4),
                c(static_cast<std::int64_t>(k) * 7500),
                b(false)};
    });
    // Four detail rows per cancellation, with receipt ids 1, 4, 7, …
    fill("Recibo_Cancelacion_D", cancellations * 4, [&](std::size_t k) -> std::vector<Value> {
        return {i(k % cancellations + 1), i(k * 3 + 1)};
    });
    // Month k / contrato + 1 and contract k % contrato give each (month, contract) pair once. A
    // delivery act is set on every 7th row and a voucher on every 5th, 0 otherwise: k = 35 gets
    // both, delivery 36 and voucher 36. idcancelacion is always 0.
    fill("Recibo", v.recibo, [&](std::size_t k) -> std::vector<Value> {
        return {i(k + 1),
                i(k / v.contrato + 1),
                i(contract(k % v.contrato)),
                k % 8 == 0 ? n() : t(folio(k)),
                t(std::to_string(k % 3)),
                c(static_cast<std::int64_t>(k % 4000) * 125),
                c(static_cast<std::int64_t>(k % 900) * 300),
                i(k % 7 == 0 ? static_cast<std::int64_t>(k % deliveries + 1) : 0),
                i(k % 5 == 0 ? static_cast<std::int64_t>(k % vouchers + 1) : 0),
                i(0)};
    });
    // Each of the three per-contract tables names contract(k) for k < perContract, so every
    // contract exists.
    fill("PagoAdel_Contrato", perContract, [&](std::size_t k) -> std::vector<Value> {
        return {i(k % advances + 1), i(contract(k)), c(static_cast<std::int64_t>(k) * 2500)};
    });
    fill("PagoAdel_Credito", perContract, [&](std::size_t k) -> std::vector<Value> {
        return {i(contract(k)), c(static_cast<std::int64_t>(k % 40) * 5000)};
    });
    fill("PagoAdel_Descuentos", perContract, [&](std::size_t k) -> std::vector<Value> {
        return {i(k % months + 1), i(contract(k)), c(static_cast<std::int64_t>(k % 20) * 1500)};
    });
    fill("Recibo_Pago", vouchers, [&](std::size_t k) -> std::vector<Value> {
        const std::size_t month = k % months + 1;
        return {i(k + 1),
                i(month),
                i(k % readers + 1),
                dt(yearOf(month), monthOf(month), 28),
                t(std::to_string(yearOf(month))),
                i(k + 1),
                i(k % 40),
                c(static_cast<std::int64_t>(k) * 40000),
                b(k % 2 == 1)};
    });

    // The password goes to the writer before the file is written.
    w.setPassword(password);
    w.write(file);
    return counts;
}

}  // namespace crearbd::test::tarvo
