-- The keys, unique constraints, indexes and foreign keys that a migration takes off the
-- tables it fills before loading them, and puts back after the last load, one row each:
--   step      1 foreign key, 2 key or unique constraint, 3 other index; taken off in that
--             order, put back in the reverse one
--   owner     the table it belongs to, as the plan writes it (as the catalog names it when
--             the table is outside the plan)
--   take_off  the statement that drops it
--   put_back  the statements that create it again as it is now: name, definition, actions,
--             deferrability, validation, comment, clustering and replica identity
-- The marker in the first CTE stands for the list of the tables filled, an array of quoted
-- literals. Nothing is taken off
-- when a table of the plan carries a trigger of its own (not one of a constraint): its
-- function may look rows up through those indexes or rely on what the keys do. An object
-- that something else depends on (a view grouping by a key, ...) stays where it is.
WITH plan AS (
  SELECT to_regclass(p.entry) AS rel, p.entry, p.position
  FROM unnest({{tables}}::text[]) WITH ORDINALITY AS p(entry, position)
),
filled AS (
  SELECT rel, min(entry) AS entry, min(position) AS position FROM plan
  WHERE rel IS NOT NULL GROUP BY rel
),
untriggered AS (
  SELECT NOT EXISTS (SELECT 1 FROM pg_trigger t JOIN filled f ON t.tgrelid = f.rel
                     WHERE NOT t.tgisinternal) AS ok
),
foreign_keys AS (
  SELECT c.oid, c.conrelid AS rel
  FROM pg_constraint c
  WHERE c.contype = 'f' AND c.conislocal AND c.coninhcount = 0 AND c.conparentid = 0
    AND (c.conrelid IN (SELECT rel FROM filled) OR c.confrelid IN (SELECT rel FROM filled))
),
keys AS (
  SELECT c.oid, c.conrelid AS rel, c.conindid
  FROM pg_constraint c
  WHERE c.contype IN ('p', 'u') AND c.conislocal AND c.coninhcount = 0 AND c.conparentid = 0
    AND c.conrelid IN (SELECT rel FROM filled)
    AND NOT EXISTS (
      SELECT 1 FROM pg_depend d
      WHERE d.deptype = 'n' AND d.classid <> 'pg_constraint'::regclass
        AND ((d.refclassid = 'pg_constraint'::regclass AND d.refobjid = c.oid)
          OR (d.refclassid = 'pg_class'::regclass AND d.refobjid = c.conindid)))
),
indexes AS (
  SELECT i.indexrelid AS oid, i.indrelid AS rel
  FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid
  WHERE i.indrelid IN (SELECT rel FROM filled) AND i.indisvalid AND i.indisready
    AND x.reltablespace = 0
    -- an index of a constraint goes with its constraint
    AND NOT EXISTS (
      SELECT 1 FROM pg_depend d
      WHERE d.classid = 'pg_class'::regclass AND d.objid = i.indexrelid AND d.deptype = 'i')
    AND NOT EXISTS (
      SELECT 1 FROM pg_depend d
      WHERE d.deptype = 'n' AND d.classid <> 'pg_constraint'::regclass
        AND d.refclassid = 'pg_class'::regclass AND d.refobjid = i.indexrelid)
),
-- What an index carries besides its definition: its comment, and whether its table is
-- clustered on it or takes its replica identity from it.
index_extras AS (
  SELECT i.indexrelid AS oid,
         coalesce(format('; COMMENT ON INDEX %I.%I IS ', n.nspname, x.relname)
                  || quote_literal(obj_description(i.indexrelid, 'pg_class')), '')
         || CASE WHEN i.indisclustered
              THEN format('; ALTER TABLE ONLY %I.%I CLUSTER ON %I', n.nspname, r.relname,
                          x.relname) ELSE '' END
         || CASE WHEN i.indisreplident
              THEN format('; ALTER TABLE ONLY %I.%I REPLICA IDENTITY USING INDEX %I',
                          n.nspname, r.relname, x.relname) ELSE '' END AS extra
  FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid JOIN pg_class r ON r.oid = i.indrelid
  JOIN pg_namespace n ON n.oid = r.relnamespace
  WHERE i.indrelid IN (SELECT rel FROM filled)
),
-- The constraints taken off; a key keeps what its index carries besides.
constraints AS (
  SELECT 1 AS step, oid, rel, NULL::oid AS index FROM foreign_keys
  UNION ALL
  SELECT 2, oid, rel, conindid FROM keys
),
objects AS (
  SELECT k.step, k.rel, c.conname::text AS name,
         format('ALTER TABLE ONLY %I.%I DROP CONSTRAINT %I', n.nspname, r.relname, c.conname)
           AS take_off,
         format('ALTER TABLE ONLY %I.%I ADD CONSTRAINT %I %s', n.nspname, r.relname, c.conname,
                pg_get_constraintdef(c.oid))
           || coalesce(format('; COMMENT ON CONSTRAINT %I ON %I.%I IS ', c.conname, n.nspname,
                              r.relname) || quote_literal(obj_description(c.oid, 'pg_constraint')),
                       '')
           || coalesce(e.extra, '') AS put_back
  FROM constraints k JOIN pg_constraint c ON c.oid = k.oid
  LEFT JOIN index_extras e ON e.oid = k.index
  JOIN pg_class r ON r.oid = k.rel JOIN pg_namespace n ON n.oid = r.relnamespace
  UNION ALL
  SELECT 3, k.rel, x.relname::text,
         format('DROP INDEX %I.%I', n.nspname, x.relname),
         pg_get_indexdef(k.oid) || e.extra
  FROM indexes k JOIN pg_class x ON x.oid = k.oid JOIN index_extras e ON e.oid = k.oid
  JOIN pg_namespace n ON n.oid = x.relnamespace
)
SELECT o.step, coalesce(f.entry, r.relname::text) AS owner, o.take_off, o.put_back
FROM objects o JOIN pg_class r ON r.oid = o.rel LEFT JOIN filled f ON f.rel = o.rel
WHERE (SELECT ok FROM untriggered)
ORDER BY o.step, coalesce(f.position, 2147483647), r.relname, o.name
