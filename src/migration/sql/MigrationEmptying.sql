-- What the emptying of a migration can reach, for deciding whether one TRUNCATE does
-- exactly what the plan's deletes and their cascades do. One row per foreign key of the
-- database and one per table that a key, the tables to empty or the tables to fill name:
--   kind        't' a table, 'f' a foreign key
--   rel         the table; for a key, the table that holds it
--   target      for a key, the table it points to; for a table, 0
--   name        for a table, its name quoted for a statement; for a key, its columns as
--               the condition "(a, b) IS NOT NULL" (a row that refers to something)
--   position    for a table, its place in the list to empty (from 1), else 0
--   filled      for a table, its place in the list to fill (from 1), else 0
--   guarded     for a table, whether its deletes do more than delete its own rows: a
--               trigger of its own, a rule, or tables that inherit from it (partitions
--               too); for a key, whether it is checked only at commit
--   action      for a key, confdeltype (c cascade, a no action, r restrict, n set null,
--               d set default); for a table, its relkind
--   validated   for a key, whether every row was checked against it
--   detachable  for a key, whether the key suspension can take it off (its own, not
--               inherited nor part of a partitioned key)
-- The markers stand for the tables to empty and to fill, arrays of quoted literals.
WITH emptied AS (
  SELECT to_regclass(p.entry) AS rel, p.position
  FROM unnest({{empty}}::text[]) WITH ORDINALITY AS p(entry, position)
),
filled AS (
  SELECT to_regclass(p.entry) AS rel, p.position
  FROM unnest({{fill}}::text[]) WITH ORDINALITY AS p(entry, position)
),
keys AS (
  SELECT c.oid, c.conrelid, c.confrelid, c.confdeltype, c.convalidated, c.condeferred,
         c.conislocal AND c.coninhcount = 0 AND c.conparentid = 0 AS detachable,
         (SELECT '(' || string_agg(quote_ident(a.attname), ', ' ORDER BY k.i) || ') IS NOT NULL'
          FROM unnest(c.conkey) WITH ORDINALITY AS k(attnum, i)
          JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum) AS referring
  FROM pg_constraint c
  WHERE c.contype = 'f'
),
tables AS (
  SELECT rel FROM emptied UNION SELECT rel FROM filled
  UNION SELECT conrelid FROM keys UNION SELECT confrelid FROM keys
)
SELECT 't' AS kind, r.oid::text AS rel, '0' AS target,
       format('%I.%I', n.nspname, r.relname) AS name,
       coalesce((SELECT min(e.position) FROM emptied e WHERE e.rel = r.oid), 0)::text,
       coalesce((SELECT min(f.position) FROM filled f WHERE f.rel = r.oid), 0)::text,
       (EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = r.oid AND NOT t.tgisinternal)
        OR EXISTS (SELECT 1 FROM pg_rewrite w WHERE w.ev_class = r.oid)
        OR EXISTS (SELECT 1 FROM pg_inherits i WHERE i.inhparent = r.oid))::text,
       r.relkind::text, 'true', 'true'
FROM pg_class r JOIN pg_namespace n ON n.oid = r.relnamespace
WHERE r.oid IN (SELECT rel FROM tables WHERE rel IS NOT NULL)
UNION ALL
SELECT 'f', k.conrelid::text, k.confrelid::text, k.referring, '0', '0',
       k.condeferred::text, k.confdeltype::text, k.convalidated::text, k.detachable::text
FROM keys k
