-- The columns of the tables a migration fills, as their targets define them, one row each,
-- in the order of the columns (the order a bulk-load line carries its fields in):
--   entry      the table as the plan writes it
--   name       the column's name
--   type       its type as format_type writes it
--   kind       i2, i4, i8 (integers), n (numeric), f (floating point), c (character
--              varying or character), t (text), b (boolean), d (date and time), x (bytea),
--              o (anything else); a domain counts as its base type
--   length     the character limit of a c column, or -1 for none
--   precision  the precision of a numeric with one, or -1
--   scale      its scale, or -1
--   not_null   1 when the column refuses nulls
--   key        the column's position in the table's primary key, or 0
-- The marker in the first CTE stands for the list of the tables filled, an array of quoted
-- literals. A table of the plan that the database lacks has no rows.
WITH plan AS (
  SELECT DISTINCT to_regclass(p.entry) AS rel, p.entry
  FROM unnest({{tables}}::text[]) AS p(entry)
),
columns AS (
  SELECT p.entry, a.attnum, a.attname, a.atttypid, a.atttypmod, a.attnotnull, p.rel,
         CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END AS base,
         CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END AS typmod
  FROM plan p
  JOIN pg_attribute a ON a.attrelid = p.rel AND a.attnum > 0 AND NOT a.attisdropped
  JOIN pg_type t ON t.oid = a.atttypid
  WHERE p.rel IS NOT NULL
)
SELECT c.entry, c.attname::text AS name, format_type(c.atttypid, c.atttypmod) AS type,
       CASE c.base::regtype::text
         WHEN 'smallint' THEN 'i2' WHEN 'integer' THEN 'i4' WHEN 'bigint' THEN 'i8'
         WHEN 'numeric' THEN 'n' WHEN 'real' THEN 'f' WHEN 'double precision' THEN 'f'
         WHEN 'character varying' THEN 'c' WHEN 'character' THEN 'c'
         WHEN 'text' THEN 't' WHEN 'boolean' THEN 'b' WHEN 'bytea' THEN 'x'
         WHEN 'date' THEN 'd' WHEN 'timestamp without time zone' THEN 'd'
         WHEN 'timestamp with time zone' THEN 'd' WHEN 'time without time zone' THEN 'd'
         ELSE 'o' END AS kind,
       CASE WHEN c.base::regtype::text IN ('character varying', 'character') AND c.typmod > 4
            THEN c.typmod - 4 ELSE -1 END AS length,
       CASE WHEN c.base::regtype::text = 'numeric' AND c.typmod > 4
            THEN ((c.typmod - 4) >> 16) & 65535 ELSE -1 END AS precision,
       CASE WHEN c.base::regtype::text = 'numeric' AND c.typmod > 4
            THEN (c.typmod - 4) & 65535 ELSE -1 END AS scale,
       c.attnotnull::int AS not_null,
       coalesce((SELECT array_position(k.conkey, c.attnum) FROM pg_constraint k
                 WHERE k.conrelid = c.rel AND k.contype = 'p'), 0) AS key
FROM columns c
ORDER BY c.entry, c.attnum
