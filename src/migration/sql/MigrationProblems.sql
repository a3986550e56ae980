-- The constraints of the tables a migration fills that its loads may break, one row each,
-- with the query that finds, all at once, every row that breaks it:
--   kind       u key or unique constraint or unique index, f foreign key, c check constraint
--   owner      the table whose rows break it, as the plan writes it (as the catalog names
--              it when the table is outside the plan)
--   name       the constraint's or the index's name
--   columns    the columns it covers, joined by ", "
--   parent     the referenced table of a foreign key, else empty
--   find       a query of every offending row: fila (its primary-key values, "col=value"
--              joined by "; ", or its position in the table when it has no key) and valor
--              (the values of the covered columns, joined by ", ")
--   take_off   the statement that drops a check constraint, so that the loads of a check
--              do not stop at its first offending row; empty for the other kinds
-- Foreign keys and check constraints not validated are left out: putting them back checks
-- no row. So is a unique index over an expression. The marker in the first CTE stands for the
-- list of the tables filled, an array of quoted literals.
WITH plan AS (
  SELECT to_regclass(p.entry) AS rel, p.entry, p.position
  FROM unnest({{tables}}::text[]) WITH ORDINALITY AS p(entry, position)
),
filled AS (
  SELECT rel, min(entry) AS entry, min(position) AS position FROM plan
  WHERE rel IS NOT NULL GROUP BY rel
),
-- How each table's rows are read and named: by the values of its primary key, or, for a
-- table without one, by its position.
tables AS (
  SELECT r.oid AS rel, coalesce(f.entry, r.relname::text) AS owner,
         coalesce(f.position, 2147483647) AS position,
         format('%I.%I', n.nspname, r.relname) AS qualified,
         (SELECT string_agg(format('%L || ''='' || t.%I::text', a.attname, a.attname),
                            ' || ''; '' || ' ORDER BY k.ord)
          FROM pg_constraint c
          CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY AS k(attnum, ord)
          JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum
          WHERE c.conrelid = r.oid AND c.contype = 'p') AS key_name
  FROM pg_class r JOIN pg_namespace n ON n.oid = r.relnamespace
  LEFT JOIN filled f ON f.rel = r.oid
),
sources AS (
  SELECT rel, owner, position,
         CASE WHEN key_name IS NULL
           THEN format('(SELECT x.*, row_number() OVER (ORDER BY x.ctid) AS crearbd_fila '
                       'FROM ONLY %s x) t', qualified)
           ELSE format('ONLY %s t', qualified) END AS source,
         coalesce(key_name, 't.crearbd_fila::text') AS fila,
         qualified
  FROM tables
),
-- The columns of a constraint or index: their names, the value list and the test that
-- none of them is null.
covered AS (
  SELECT rel, attnums,
         (SELECT string_agg(a.attname::text, ', ' ORDER BY k.ord)
          FROM unnest(attnums) WITH ORDINALITY AS k(attnum, ord)
          JOIN pg_attribute a ON a.attrelid = rel AND a.attnum = k.attnum) AS names,
         (SELECT string_agg(format('t.%I', a.attname), ', ' ORDER BY k.ord)
          FROM unnest(attnums) WITH ORDINALITY AS k(attnum, ord)
          JOIN pg_attribute a ON a.attrelid = rel AND a.attnum = k.attnum) AS list,
         (SELECT 'concat_ws('', '', ' || string_agg(format('t.%I::text', a.attname), ', '
                                                    ORDER BY k.ord) || ')'
          FROM unnest(attnums) WITH ORDINALITY AS k(attnum, ord)
          JOIN pg_attribute a ON a.attrelid = rel AND a.attnum = k.attnum) AS valor,
         (SELECT string_agg(format('t.%I IS NOT NULL', a.attname), ' AND ')
          FROM unnest(attnums) AS k(attnum)
          JOIN pg_attribute a ON a.attrelid = rel AND a.attnum = k.attnum) AS present
  FROM (SELECT DISTINCT conrelid AS rel, conkey AS attnums FROM pg_constraint
        WHERE conrelid IN (SELECT rel FROM filled) OR confrelid IN (SELECT rel FROM filled)
        UNION
        SELECT DISTINCT indrelid, indkey::int2[] FROM pg_index
        WHERE indrelid IN (SELECT rel FROM filled)) o
  WHERE attnums IS NOT NULL AND 0 <> ALL (attnums)
),
uniques AS (
  SELECT 'u' AS kind, s.owner, s.position, x.relname::text AS name, v.names AS columns,
         '' AS parent,
         format('SELECT %s AS fila, %s AS valor FROM %s WHERE (%s) IN (SELECT %s FROM %s '
                'WHERE %s%s GROUP BY %s HAVING count(*) > 1)%s',
                s.fila, v.valor, s.source, v.list, v.list, s.source, v.present,
                coalesce(' AND (' || pg_get_expr(i.indpred, i.indrelid) || ')', ''), v.list,
                coalesce(' AND (' || pg_get_expr(i.indpred, i.indrelid) || ')', '')) AS find,
         '' AS take_off
  FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid
  JOIN filled f ON f.rel = i.indrelid
  JOIN sources s ON s.rel = i.indrelid
  JOIN covered v ON v.rel = i.indrelid AND v.attnums = i.indkey::int2[]
  WHERE i.indisunique AND i.indexprs IS NULL
),
foreign_keys AS (
  SELECT 'f' AS kind, s.owner, s.position, c.conname::text AS name, v.names AS columns,
         p.owner AS parent,
         format('SELECT %s AS fila, %s AS valor FROM %s WHERE %s AND NOT EXISTS '
                '(SELECT 1 FROM ONLY %s p WHERE %s)',
                s.fila, v.valor, s.source, v.present, p.qualified,
                (SELECT string_agg(format('p.%I = t.%I', pa.attname, ca.attname), ' AND ')
                 FROM unnest(c.confkey, c.conkey) AS k(parent_attnum, child_attnum)
                 JOIN pg_attribute pa ON pa.attrelid = c.confrelid AND pa.attnum = k.parent_attnum
                 JOIN pg_attribute ca ON ca.attrelid = c.conrelid AND ca.attnum = k.child_attnum))
           AS find,
         '' AS take_off
  FROM pg_constraint c
  JOIN sources s ON s.rel = c.conrelid
  JOIN sources p ON p.rel = c.confrelid
  JOIN covered v ON v.rel = c.conrelid AND v.attnums = c.conkey
  WHERE c.contype = 'f' AND c.convalidated
    AND (c.conrelid IN (SELECT rel FROM filled) OR c.confrelid IN (SELECT rel FROM filled))
),
checks AS (
  SELECT 'c' AS kind, s.owner, s.position, c.conname::text AS name,
         coalesce(v.names, '') AS columns, '' AS parent,
         format('SELECT %s AS fila, %s AS valor FROM %s WHERE NOT (%s)',
                s.fila, coalesce(v.valor, '''''::text'), s.source,
                pg_get_expr(c.conbin, c.conrelid)) AS find,
         format('ALTER TABLE ONLY %s DROP CONSTRAINT %I', s.qualified, c.conname) AS take_off
  FROM pg_constraint c
  JOIN filled f ON f.rel = c.conrelid
  JOIN sources s ON s.rel = c.conrelid
  LEFT JOIN covered v ON v.rel = c.conrelid AND v.attnums = c.conkey
  WHERE c.contype = 'c' AND c.convalidated AND c.conislocal AND c.coninhcount = 0
)
SELECT kind, owner, name, columns, parent, find, take_off FROM (
  SELECT * FROM uniques UNION ALL SELECT * FROM foreign_keys UNION ALL SELECT * FROM checks
) o
ORDER BY position, owner, kind DESC, name
