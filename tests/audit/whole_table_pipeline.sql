-- The audit pipeline in its earlier form, for comparing the log that it writes and the time
-- that it takes with the installed one: each row inserted into bitacora copies bitacora
-- whole into usuario_bitacora, and each row inserted there empties bitacora with an
-- unqualified delete. Run on a Corsal that the upgrade has installed.
DROP INDEX IF EXISTS bitacora_idx;

CREATE OR REPLACE FUNCTION bit_usuario_bitacora_ins()
  RETURNS trigger AS
$BODY$
BEGIN
  DELETE FROM bitacora;
  RETURN new;
END;
$BODY$
  LANGUAGE plpgsql VOLATILE
  COST 100;

CREATE OR REPLACE FUNCTION bit_bitacora_ins()
  RETURNS trigger AS
$BODY$
BEGIN
  INSERT INTO usuario_bitacora SELECT * FROM bitacora;
  RETURN new;
END;
$BODY$
  LANGUAGE plpgsql VOLATILE
  COST 100;
