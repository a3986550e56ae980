// The small sources of the tests: a few rows in every table, kept as data. Keys and
// foreign keys of the targets hold; the values are chosen to break a careless copy.

#include <string>

#include "tarvo_sources.h"
#include "value_shorthand.h"

namespace crearbd::test::tarvo {
namespace {

using namespace shorthand;

// The 28 monthly figures of a route, from a seed: counts, consumptions and amounts.
std::vector<Value> figures(std::int64_t seed) {
    std::vector<Value> out;
    // One type per figure, 28 in all, in column order. Each branch below fires for exactly one of
    // these three types, so every entry yields one value.
    const ColumnType kinds[] = {
        ColumnType::Long,     ColumnType::Long,     ColumnType::Long,     ColumnType::Long,
        ColumnType::Currency, ColumnType::Long,     ColumnType::Long,     ColumnType::Currency,
        ColumnType::Long,     ColumnType::Long,     ColumnType::Double,   ColumnType::Currency,
        ColumnType::Long,     ColumnType::Long,     ColumnType::Double,   ColumnType::Currency,
        ColumnType::Long,     ColumnType::Long,     ColumnType::Double,   ColumnType::Currency,
        ColumnType::Long,     ColumnType::Long,     ColumnType::Currency, ColumnType::Long,
        ColumnType::Long,     ColumnType::Currency, ColumnType::Long,     ColumnType::Long};
    std::int64_t k = 1;
    for (const ColumnType kind : kinds) {
        // x grows with the seed and with the 1-based position k. For seed 1, position 2 gives 31 +
        // 14 = 45, position 8 gives 31 + 56 = 87, and position 11 gives 31 + 77 = 108.
        const std::int64_t x = seed * 31 + k * 7;
        // The first count is always 0, so every seed has a zero among its figures.
        if (kind == ColumnType::Long) out.push_back(i(k == 1 ? 0 : x));
        // The currency positions divisible by 5, which are 5 and 20, turn negative. For seed 1,
        // position 5 gives -(31 + 35) * 25 = -1650, while position 8 gives 87 * 1250 = 108750.
        if (kind == ColumnType::Currency) out.push_back(c(k % 5 == 0 ? -x * 25 : x * 1250));
        // Adding 0.5 gives each double a fraction, such as 108.5 at position 11 for seed 1.
        if (kind == ColumnType::Double) out.push_back(d(static_cast<double>(x) + 0.5));
        ++k;
    }
    return out;
}

// The key values in head come first and the 28 figures follow, so a Ruta_Mes row has 30 values and
// an OficinaMes row has 31.
std::vector<Value> withFigures(std::vector<Value> head, std::int64_t seed) {
    for (auto& v : figures(seed)) head.push_back(std::move(v));
    return head;
}

// A memo longer than one data page can hold, with line breaks.
std::string longMemo() {
    // Each of the 300 lines ends in CR LF, and the memo closes with "fin" and no break after it.
    std::string memo;
    for (int line = 1; line <= 300; ++line)
        memo += "Línea " + std::to_string(line) + ": entrar por el pasillo de la izquierda\r\n";
    return memo + "fin";
}

}  // namespace

// Each table is looked up by name among corsalLayouts, and its rows give values in that layout's
// column order; password goes into the SourceFile with the layouts. Numbers cross-reference
// between tables: Metro rows name contracts 1001 to 1005, and Recibo_Entrega_D names receipts 9001
// to 9003.
SourceFile corsalSource(const std::string& password) {
    SourceFile f{corsalLayouts(), password};
    // Row 4 has only its key, with month and year null.
    f.table("MesAno").rows = {
        {i(1), i(1), t("2023")},
        {i(2), i(2), t("2023")},
        {i(3), i(12), t("2024")},
        {i(4), n(), n()},
    };
    // The second office leaves most fields null, has an empty name and a negative decimal, -12.5.
    f.table("Oficina").rows = {
        {i(7), i(2), t("La Habana"), i(3), t("Empresa \"Aguas\" de O'Reilly"), i(4),
         t("UEB C:\\Centro\\Norte"), i(5), t("Plaza  "), c(12500), c(3000), d(3), dec("0.2500"),
         i(3), i(6), b(true), b(false)},
        {i(12), n(), n(), n(), t(""), n(), n(), n(), n(), c(10000), c(0), d(2.75), dec("-12.5"),
         i(0), i(12), b(false), b(true)},
    };
    f.table("Ruta").rows = {
        {i(1), b(false), b(false), b(false)},
        {i(2), b(true), b(false), b(true)},
        {i(3), b(false), b(true), b(false)},
    };
    f.table("Contrato").rows = {
        {i(1), i(1), i(1001), t("N-1"), t("José Peña Álvarez"), t("Calle 5 #12 e/ A y B"), i(4),
         t("S"), t("S"), t("0"), b(false), t("S"), t("N")},
        {i(1), n(), i(1002), n(), t("O'Brien \"el Gallego\""), t("Av. C:\\dir\\sub"), i(2), t("N"),
         t("S"), t("1"), b(true), n(), n()},
        // Empty texts at the end of the row.
        {i(2), i(3), i(1003), t(""), t("Línea1\r\nLínea2"), t("tab\there"), i(0), t("P"), t("N"),
         t("2"), b(false), t(""), t("")},
        // Blanks at the end of texts, the last one too.
        {n(), n(), i(1004), t("  "), t("Nombre con blancos   "), t("Dirección final  "), i(1),
         t("S"), t("P"), t("0"), b(false), t("S"), t(" ")},
        {i(3), i(5), i(1005), t("Ñ"), t("ÀÉÎÕÜ àéîõü ç € ¿¡ «»"), t("Barrio \\N y \\."), i(6),
         t("S"), t("S"), t("1"), b(true), t("N"), t("S")},
    };
    f.table("TipoMetro").rows = {
        {i(1), t("Zenner ½\" clase B"), i(15), i(5), i(96)},
        {i(2), n(), i(20), i(6), i(120)},
    };
    // The installation dates straddle day zero of jetDateText. 1895-03-04 comes before it,
    // 1899-12-30 is day 0 itself, and 1899-12-29 18:00 is negative with a time of day; meter 505
    // has no date.
    f.table("Metro").rows = {
        {i(501), i(1), i(1001), i(1), t("SN-0001\\A"), dt(2023, 5, 6, 14, 30, 15), i(100), i(0),
         i(120), d(20.5), i(4), c(123456), b(false), i(0)},
        {i(502), i(2), i(1002), i(2), n(), dt(1895, 3, 4), n(), i(3), n(), d(0.125), i(2),
         c(-15000), b(true), i(2)},
        {i(503), i(1), i(1003), i(1), t(""), dt(1899, 12, 30), i(0), i(0), i(0), d(0), i(0), c(0),
         b(false), i(0)},
        {i(504), i(3), i(1001), i(2), t("tab\tserie"), dt(1899, 12, 29, 18, 0, 0), i(99999), i(0),
         i(100010), d(11), i(3), c(50000), b(false), i(0)},
        {i(505), i(1), i(1005), i(1), t("Ñ-€"), n(), n(), i(0), n(), d(1234567.89), i(6),
         c(9999999999), b(false), i(0)},
    };
    // Reader 4 holds the longMemo text and a leap-day timestamp, 2024-02-29 23:59:59, and reader
    // 3's date lies before 1899.
    f.table("LectorCobrador").rows = {
        {i(1), t("Lector Uno"), t("12345678901"), dt(2020, 1, 31),
         t("Memo con\r\nsalto, \\barra\\ y\ttab")},
        {i(2), t("Ñoño Güell"), n(), n(), n()},
        {i(3), t("Cobrador  "), t(""), dt(1890, 1, 1, 8, 0, 0), t("")},
        {i(4), t("O'Neil \"Tito\""), t("0"), dt(2024, 2, 29, 23, 59, 59), t(longMemo())},
    };
    f.table("Directivo").rows = {
        {i(1), t("María Fernández"), t("Directora")},
        {i(2), t("Luis \"Lucho\" Díaz"), n()},
        {i(3), t("Ana\\Beatriz"), t("")},
    };
    f.table("Metro_Roto").rows = {
        {i(502), i(2), n()},
        {i(504), i(3), i(4)},
    };
    // Every consumption row names a meter that Metro holds, and 0.0001 is the smallest nonzero
    // consumption given.
    f.table("Metro_Consumo").rows = {
        {i(501), i(1), i(4), i(110), d(10), c(52500)},
        {i(501), i(2), n(), n(), d(0.125), c(0)},
        {i(502), i(1), i(2), i(0), d(0.0001), c(1)},
        {i(504), i(3), i(3), i(100010), d(11), c(50000)},
        {i(505), i(4), n(), n(), d(0), c(0)},
    };
    f.table("PreFoliar").rows = {
        {i(3), i(1001), t("0"), c(125000), c(37500), t("AA000001")},
        {i(3), i(1002), n(), c(0), c(0), n()},
        {i(3), i(1003), t("2"), c(-100), c(1), t("")},
    };
    f.table("Ruta_Mes").rows = {
        withFigures({i(1), i(1)}, 1),
        withFigures({i(2), i(3)}, 2),
        withFigures({i(3), i(4)}, 3),
    };
    f.table("PagoAdel").rows = {
        {i(1), i(1), dt(2023, 1, 15), t("2023"), t("00001"), i(1), i(3), c(455000), b(true)},
        {i(2), i(2), dt(2023, 2, 1, 9, 15, 0), t("2023"), t("0'2\\"), i(2), i(0), c(0), b(false)},
    };
    // 1899-12-31 is day 1, the first positive date.
    f.table("Recibo_Entrega").rows = {
        {i(10), i(1), dt(2023, 1, 20), i(2), c(102500), b(false)},
        {i(11), n(), dt(1899, 12, 31), i(0), c(0), b(true)},
    };
    // Each detail names a receipt that Recibo holds, and receipt 9002 appears again under
    // cancellation 20.
    f.table("Recibo_Entrega_D").rows = {
        {i(10), i(9001)},
        {i(10), i(9002)},
        {i(11), i(9003)},
    };
    f.table("Recibo_Cancelacion").rows = {
        {i(20), i(1), dt(2023, 3, 3), t("2023"), t("A-01"), i(1), i(1), c(75000), b(false)},
        {i(21), i(3), dt(2024, 12, 31, 23, 0, 0), t("2024"), t("A-01"), i(2), i(0), c(0), b(true)},
    };
    f.table("Recibo_Cancelacion_D").rows = {
        {i(20), i(9002)},
    };
    f.table("Recibo").rows = {
        {i(9001), i(1), i(1001), t("AA000001"), t("0"), c(125000), c(30000), i(10), i(30), i(0)},
        {i(9002), i(1), i(1002), n(), t("1"), c(0), c(0), i(10), i(0), i(20)},
        {i(9003), i(2), i(1001), t(""), t("2"), c(11000), c(5000), i(11), i(31), i(0)},
        {i(9004), i(3), i(1005), t("ZZ\\99999"), t("0"), c(-1), c(9999), i(0), i(0), i(0)},
    };
    f.table("PagoAdel_Contrato").rows = {
        {i(1), i(1001), c(455000)},
        {i(2), i(1003), c(0)},
    };
    f.table("PagoAdel_Credito").rows = {
        {i(1001), c(50000)},
        {i(1004), c(-22500)},
    };
    f.table("PagoAdel_Descuentos").rows = {
        {i(1), i(1001), c(15000)},
        {i(2), i(1001), c(0)},
    };
    // The newest voucher (32) is neither the first nor the last row.
    f.table("Recibo_Pago").rows = {
        {i(30), i(1), i(1), dt(2023, 1, 31), t("2023"), i(1), i(4), c(400000), b(false)},
        {i(32), i(2), i(2), dt(2023, 2, 28, 17, 45, 0), t("2023"), i(2), i(1), c(125000), b(true)},
        {i(31), i(3), i(1), dt(2024, 1, 1), t("2024"), i(3), i(2), c(30000), b(true)},
    };
    return f;
}

// Both offices appear in Foliar rows below but not in Oficina, listed in the order those rows
// come.
std::vector<std::int64_t> empresOrphanOffices() { return {99, 98}; }

// Built like corsalSource, from empresLayouts. The offices used by OficinaMes, Folios,
// CuentasXCobrar and Cuenta_PagoAnticipado are among the three in Oficina, apart from the two
// orphans in Foliar.
SourceFile empresSource(const std::string& password) {
    SourceFile f{empresLayouts(), password};
    f.table("Empresa").rows = {
        {i(1), t("Aguas de Pinar"), t("AA000001"), d(3.5)},
        {i(2), n(), t("BB\\0010"), n()},
        {i(3), t("Empresa Ñandú  "), t(""), d(0.1)},
    };
    f.table("MesAno").rows = {
        {i(1), i(1), t("2024")},
        {i(2), i(2), t("2024")},
        {i(3), i(12), t("2023")},
    };
    f.table("UEB").rows = {
        {i(1), i(1), t("UEB Pinar"), b(true)},
        {i(2), i(2), t("UEB \"Sur\"\t2"), b(false)},
    };
    f.table("Municipio").rows = {
        {i(1), i(1), t("Viñales")},
        {i(2), i(2), t("Sandino\\Mantua")},
        {i(3), i(1), t("Consolación del Sur")},
    };
    f.table("Oficina").rows = {
        {i(10), i(1), b(true)},
        {i(11), i(2), b(false)},
        {i(12), i(3), b(false)},
    };
    // Seeds 4 and 5 keep these figures apart from the Ruta_Mes ones built from seeds 1 to 3.
    f.table("OficinaMes").rows = {
        withFigures({i(10), i(1), i(1)}, 4),
        withFigures({i(11), i(2), i(2)}, 5),
    };
    f.table("Folios").rows = {
        {i(10), i(1), i(1), t("AA000001"), t("AA000050"), i(50), i(40), c(4005000), i(30),
         c(1200000)},
        {i(11), i(2), i(2), n(), n(), i(0), i(0), c(0), i(0), c(0)},
    };
    f.table("Foliar").rows = {
        {i(10), i(1), i(1), i(1), i(1001), t("N1"), t("José Peña"), t("Calle 1"), i(4), i(120),
         i(100), d(20.5), c(100000), c(30000), t("AA000001")},
        // Every patched column null.
        {i(10), i(1), i(1), n(), i(1002), n(), t("Nulos\tvarios"), t("C:\\x"), i(2), n(), n(), n(),
         n(), n(), n()},
        // An orphan: office 99 is not in Oficina.
        {i(99), i(1), i(1), i(1), i(1001), t("N1"), t("Huérfano"), t("Sin oficina"), i(1), i(1),
         i(1), d(1), c(1), c(1), t("AA000009")},
        {i(11), i(2), i(2), i(7), i(1001), t(""), t("Ñandú \"Ñ\""), t("Línea\r\nDos"), i(0), i(5),
         i(5), d(0), c(0), c(0), t("")},
        {i(98), i(2), i(3), n(), i(2002), n(), t("Otro huérfano"), t("Calle 9"), i(3), n(), n(),
         n(), n(), n(), n()},
        {i(12), i(3), i(4), n(), i(3003), t("  "), t("Último  "), t("Calle \\N"), i(5), i(0), n(),
         d(0.25), n(), c(-5000), t(" ")},
    };
    // Each row is a three-value key, six currency amounts and then six counts. The third office
    // mixes its counts with nulls, and the second has a negative last amount.
    f.table("CuentasXCobrar").rows = {
        {i(10), i(1), i(1), c(1000000), c(100000), c(200000), c(300000), c(150000), c(250000), i(5),
         i(1), i(1), i(1), i(1), i(1)},
        // Every patched count null.
        {i(11), i(2), i(2), c(0), c(0), c(0), c(0), c(0), c(-1), n(), n(), n(), n(), n(), n()},
        {i(12), i(3), i(3), c(5), c(1), c(1), c(1), c(1), c(1), i(2), n(), i(0), n(), i(1), n()},
    };
    f.table("Cuenta_PagoAnticipado").rows = {
        {i(10), i(1), i(1), c(50000), c(105000)},
        {i(12), i(3), i(3), c(0), c(-10000)},
    };
    return f;
}

}  // namespace crearbd::test::tarvo
