-- Audit trail of the billing data. Every audit function writes one row per fact into
-- bitacora; the trigger on bitacora copies each row into usuario_bitacora and the
-- trigger on usuario_bitacora takes it out of bitacora again.
-- A detail text is built with ||, so a null piece leaves the whole text null. An update
-- writes one row per listed column whose old and new values are both non-null and differ.

CREATE OR REPLACE FUNCTION bit_contrato_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'contrato', old.contrato,
          'Contrato:' || old.contrato);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_contrato_del() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_contrato_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
  VALUES (now(), current_user, 'INSERTAR', 'contrato', new.contrato,
          'Contrato:' || new.contrato || ', Ruta=' || new.idruta || ', Núcleo=' || new.nucleo
          || ', Nombre=' || new.nombre || ', Dirección=' || new.direccion);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_contrato_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_contrato_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF old.idruta <> new.idruta THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Ruta=' || old.idruta || ' cambiado por ' || new.idruta);
  END IF;
  IF old.nucleo <> new.nucleo THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Nucleo=' || old.nucleo || ' cambiado por ' || new.nucleo);
  END IF;
  IF old.nombre <> new.nombre THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Nombre=' || old.nombre || ' cambiado por ' || new.nombre);
  END IF;
  IF old.direccion <> new.direccion THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Dirección=' || old.direccion || ' cambiado por ' || new.direccion);
  END IF;
  IF old.npersonas <> new.npersonas THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', No. de personas=' || old.npersonas || ' cambiado por ' || new.npersonas);
  END IF;
  IF old.servacu <> new.servacu THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Servicio Acueducto=' || old.servacu || ' cambiado por ' || new.servacu);
  END IF;
  IF old.servalc <> new.servalc THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Servicio Alcantarillado=' || old.servalc || ' cambiado por ' || new.servalc);
  END IF;
  IF old.tipofacturado <> new.tipofacturado THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Tipo facturado=' || old.tipofacturado || ' cambiado por ' || new.tipofacturado);
  END IF;
  IF old.cerrado <> new.cerrado THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'contrato', old.contrato,
            'Contrato:' || old.contrato || ', Cerrado=' || old.cerrado || ' cambiado por ' || new.cerrado);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_contrato_mod() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_metro_consumo_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'metro_consumo',
          'Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = old.idmetro)
          || ', idmetro:' || old.idmetro);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_consumo_del() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_metro_consumo_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'INSERTAR', 'metro_consumo',
          'Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
          || ', idmetro:' || new.idmetro || ', id Mes Año=' || new.idmesano
          || ', No. Personas=' || new.npersonas || ', Lectura actual=' || new.lecturaactual
          || ', Consumo=' || new.consumo || ', Importe=' || new.importe);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_consumo_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_metro_consumo_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF old.npersonas <> new.npersonas THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro_consumo',
            'Contrato:' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
            || ', Metro=' || old.idmetro
            || ', No. personas=' || old.npersonas || ' cambiado por ' || new.npersonas);
  END IF;
  IF old.lecturaactual <> new.lecturaactual THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro_consumo',
            'Contrato:' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
            || ', Metro=' || old.idmetro
            || ', Lectura actual=' || old.lecturaactual || ' cambiado por ' || new.lecturaactual);
  END IF;
  IF old.consumo <> new.consumo THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro_consumo',
            'Contrato:' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
            || ', Metro=' || old.idmetro
            || ', Consumo=' || old.consumo || ' cambiado por ' || new.consumo);
  END IF;
  IF old.importe <> new.importe THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro_consumo',
            'Contrato:' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
            || ', Metro=' || old.idmetro
            || ', Importe=' || old.importe || ' cambiado por ' || new.importe);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_consumo_mod() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_metro_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'metro', old.contrato,
          'Contrato=' || old.contrato || ', idmetro:' || old.idmetro || ', Tipo=' || old.idtipometro
          || ', Serie=' || old.numeroserie || ', Fecha inst=' || old.fechainst);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_del() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_metro_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
  VALUES (now(), current_user, 'INSERTAR', 'metro', new.contrato,
          'Contrato=' || new.contrato || ', idmetro:' || new.idmetro || ', Tipo=' || new.idtipometro
          || ', Serie=' || new.numeroserie || ', Fecha inst=' || new.fechainst);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_metro_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF old.idtipometro <> new.idtipometro THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro', old.contrato,
            'Tipo Metro=' || old.idtipometro || ', Contrato:' || old.contrato
            || ' cambiado por ' || new.idtipometro);
  END IF;
  IF old.numeroserie <> new.numeroserie THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro', old.contrato,
            'Contrato:' || old.contrato || ', Tipo Metro=' || old.idmetro
            || ', Serie=' || old.numeroserie || ' cambiado por ' || new.numeroserie);
  END IF;
  IF old.fechainst <> new.fechainst THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro', old.contrato,
            'Contrato:' || old.contrato || ', Tipo Metro=' || old.idmetro
            || ', Fecha Inst=' || old.fechainst || ' cambiado por ' || new.fechainst);
  END IF;
  IF old.npersonasanterior <> new.npersonasanterior THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro', old.contrato,
            'Contrato:' || old.contrato || ', Tipo Metro=' || old.idmetro
            || ', No.Personas ant=' || old.npersonasanterior || ' cambiado por ' || new.npersonasanterior);
  END IF;
  IF old.roto <> new.roto THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, contrato, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'metro', old.contrato,
            'Contrato:' || old.contrato || ', Tipo Metro=' || old.idmetro
            || ', Roto=' || old.roto || ' cambiado por ' || new.roto);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_mod() OWNER TO "Tarvo";

-- metro_roto may or may not carry a column causas: its pieces are added only where the
-- table has one, read through dynamic SQL so that the function compiles either way.
CREATE OR REPLACE FUNCTION bit_metro_roto() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
DECLARE
  tiene_causas boolean;
  causas_old text;
  causas_new text;
  causas_difieren boolean;
BEGIN
  SELECT EXISTS (SELECT 1 FROM pg_attribute a
                 WHERE a.attrelid = TG_RELID AND a.attname = 'causas'
                   AND a.attnum > 0 AND NOT a.attisdropped)
    INTO tiene_causas;
  IF tiene_causas THEN
    IF TG_OP <> 'INSERT' THEN
      EXECUTE 'SELECT ($1).causas::text' INTO causas_old USING old;
    END IF;
    IF TG_OP <> 'DELETE' THEN
      EXECUTE 'SELECT ($1).causas::text' INTO causas_new USING new;
    END IF;
  END IF;

  IF TG_OP = 'INSERT' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'INSERTAR', 'metro_roto',
            'ID metro:' || new.idmetro
            || ', Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
            || ', Mes/Año inicio='
            || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesanoini)
            || ', Mes/Año fin='
            || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesanofin)
            || CASE WHEN tiene_causas THEN ', Causas: ' || causas_new ELSE '' END);
  ELSIF TG_OP = 'UPDATE' THEN
    IF old.idmesanoini <> new.idmesanoini THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'metro_roto',
              'ID metro:' || new.idmetro
              || ', Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
              || ', Mes/Año inicio='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = old.idmesanoini)
              || ', Cambiado por '
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesanoini));
    END IF;
    IF old.idmesanofin <> new.idmesanofin THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'metro_roto',
              'ID metro:' || new.idmetro
              || ', Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
              || ', Mes/Año fin='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = old.idmesanofin)
              || ', Cambiado por '
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesanofin));
    END IF;
    IF tiene_causas THEN
      EXECUTE 'SELECT ($1).causas <> ($2).causas' INTO causas_difieren USING old, new;
      IF causas_difieren THEN
        INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
        VALUES (now(), current_user, 'MODIFICAR', 'metro_roto',
                'ID metro:' || new.idmetro
                || ', Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = new.idmetro)
                || ', Causas=' || causas_old || ', Cambiado por ' || causas_new);
      END IF;
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'ELIMINAR', 'metro_roto',
            'ID metro:' || old.idmetro
            || ', Contrato=' || (SELECT m.contrato FROM metro m WHERE m.idmetro = old.idmetro)
            || ', Mes/Año inicio='
            || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = old.idmesanoini)
            || ', Mes/Año fin='
            || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = old.idmesanofin)
            || CASE WHEN tiene_causas THEN ', Causas: ' || causas_old ELSE '' END);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_metro_roto() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_pagoadel_contrato_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'pagoadel_contrato',
          'idValePagoAdel=' || old.idvalepagoadel || ', Contrato:' || old.contrato
          || ', Pagado=' || old.pagado);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_pagoadel_contrato_del() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_pagoadel_contrato_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'INSERTAR', 'pagoadel_contrato',
          'idValePagoAdel=' || new.idvalepagoadel || ', Contrato:' || new.contrato
          || ', Pagado=' || new.pagado);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_pagoadel_contrato_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_pagoadel_contrato_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF old.contrato <> new.contrato THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel_contrato',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Contrato=' || old.contrato || ' cambiado por ' || new.contrato);
  END IF;
  IF old.pagado <> new.pagado THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel_contrato',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Pagado=' || old.pagado || ' cambiado por ' || new.pagado);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_pagoadel_contrato_mod() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_pagoadel_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'pagoadel',
          'idValePagoAdel=' || old.idvalepagoadel || ', id Mes Año:' || old.idmesano
          || ', Fecha=' || old.fecha || ', Año=' || old.ano || ', Vale=' || old.vale
          || ', id Lector=' || old.idlector || ', Cantidad=' || old.cantidad
          || ', Importe=' || old.importe || ', En proceso=' || old.enproceso);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_pagoadel_del() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_pagoadel_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'INSERTAR', 'pagoadel',
          'idValePagoAdel=' || new.idvalepagoadel || ', id Mes Año:' || new.idmesano
          || ', Fecha=' || new.fecha || ', Año=' || new.ano || ', Vale=' || new.vale
          || ', id Lector=' || new.idlector || ', Cantidad=' || new.cantidad
          || ', Importe=' || new.importe || ', En proceso=' || new.enproceso);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_pagoadel_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_pagoadel_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF old.idmesano <> new.idmesano THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', id Mes Año=' || old.idmesano || ' cambiado por ' || new.idmesano);
  END IF;
  IF old.fecha <> new.fecha THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Fecha de pago=' || old.fecha || ' cambiado por ' || new.fecha);
  END IF;
  IF old.ano <> new.ano THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Año=' || old.ano || ' cambiado por ' || new.ano);
  END IF;
  IF old.vale <> new.vale THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Vale=' || old.vale || ' cambiado por ' || new.vale);
  END IF;
  IF old.idlector <> new.idlector THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', id Lector=' || old.idlector || ' cambiado por ' || new.idlector);
  END IF;
  IF old.cantidad <> new.cantidad THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Cantidad=' || old.cantidad || ' cambiado por ' || new.cantidad);
  END IF;
  IF old.importe <> new.importe THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', Importe=' || old.importe || ' cambiado por ' || new.importe);
  END IF;
  IF old.enproceso <> new.enproceso THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'pagoadel',
            'id Vale Pago:' || old.idvalepagoadel
            || ', En proceso=' || old.enproceso || ' cambiado por ' || new.enproceso);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_pagoadel_mod() OWNER TO "Tarvo";

-- Receipts: inserts are not logged, and deletions made by the application role itself
-- (the maintenance before pre-numbering) are left out of the log.
CREATE OR REPLACE FUNCTION bit_recibo()
  RETURNS trigger AS
$BODY$
BEGIN
  IF TG_OP = 'UPDATE' THEN
    IF old.tipofacturado <> new.tipofacturado THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo',
              'idRecibo:' || new.idrecibo || ', id Mes Año=' || new.idmesano
              || ', Contrato=' || new.contrato || ', Folio=' || new.folio
              || ', Tipo facturado=' || old.tipofacturado || ', cambiado por ' || new.tipofacturado);
    END IF;
    IF old.importeacu <> new.importeacu THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo',
              'idRecibo:' || new.idrecibo || ', id Mes Año=' || new.idmesano
              || ', Contrato=' || new.contrato || ', Folio=' || new.folio
              || ', Importe acueducto=' || old.importeacu || ', cambiado por ' || new.importeacu);
    END IF;
    IF old.importealc <> new.importealc THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo',
              'idRecibo:' || new.idrecibo || ', id Mes Año=' || new.idmesano
              || ', Contrato=' || new.contrato || ', Folio=' || new.folio
              || ', Importe alcantarillado=' || old.importealc || ', cambiado por ' || new.importealc);
    END IF;
    IF old.idactaentrega <> new.idactaentrega THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo',
              'idRecibo:' || new.idrecibo || ', id Mes Año=' || new.idmesano
              || ', Contrato=' || new.contrato || ', Folio=' || new.folio
              || ', ID Acta de entrega=' || old.idactaentrega || ', cambiado por ' || new.idactaentrega);
    END IF;
    IF old.idvalepagorec <> new.idvalepagorec THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo',
              'idRecibo:' || new.idrecibo || ', id Mes Año=' || new.idmesano
              || ', Contrato=' || new.contrato || ', Folio=' || new.folio
              || ', id Vale pago rec.=' || old.idvalepagorec || ', cambiado por ' || new.idvalepagorec);
    END IF;
    IF old.idcancelacion <> new.idcancelacion THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo',
              'idRecibo:' || new.idrecibo || ', id Mes Año=' || new.idmesano
              || ', Contrato=' || new.contrato || ', Folio=' || new.folio
              || ', ID Cancelación=' || old.idcancelacion || ', cambiado por ' || new.idcancelacion);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    IF current_user <> 'Tarvo' THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'ELIMINAR', 'recibo',
              'idRecibo:' || old.idrecibo || ', id Mes Año=' || old.idmesano
              || ', Contrato=' || old.contrato || ', Folio=' || old.folio);
    END IF;
  END IF;
  RETURN new;
END;
$BODY$
  LANGUAGE plpgsql VOLATILE
  COST 100;
ALTER FUNCTION bit_recibo() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_recibo_cancelacion() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'INSERTAR', 'recibo_cancelacion',
            'ID Cancelación:' || new.idcancelacion
            || ', Mes Año='
            || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesano)
            || ', Fecha=' || new.fecha || ', Acta=' || new.acta
            || ', Directivo='
            || (SELECT d.nombre FROM directivo d WHERE d.iddirectivo = new.iddirectivo)
            || ', Cantidad=' || new.cantidad || ', Importe=' || new.importe);
  ELSIF TG_OP = 'UPDATE' THEN
    IF old.fecha <> new.fecha THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_cancelacion',
              'ID Cancelación:' || new.idcancelacion
              || ', Mes Año='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesano)
              || ', Fecha=' || old.fecha || ', cambiado por=' || new.fecha);
    END IF;
    IF old.acta <> new.acta THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_cancelacion',
              'ID Cancelación:' || new.idcancelacion
              || ', Mes Año='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesano)
              || ', Acta=' || old.acta || ', cambiado por=' || new.acta);
    END IF;
    IF old.iddirectivo <> new.iddirectivo THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_cancelacion',
              'ID Cancelación:' || new.idcancelacion
              || ', Mes Año='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesano)
              || ', Directivo='
              || (SELECT d.nombre FROM directivo d WHERE d.iddirectivo = old.iddirectivo)
              || ', cambiado por='
              || (SELECT d.nombre FROM directivo d WHERE d.iddirectivo = new.iddirectivo));
    END IF;
    IF old.cantidad <> new.cantidad THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_cancelacion',
              'ID Cancelación:' || new.idcancelacion
              || ', Mes Año='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesano)
              || ', Cantidad=' || old.cantidad || ', cambiado por=' || new.cantidad);
    END IF;
    IF old.importe <> new.importe THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_cancelacion',
              'ID Cancelación:' || new.idcancelacion
              || ', Mes Año='
              || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = new.idmesano)
              || ', Importe=' || old.importe || ', cambiado por=' || new.importe);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'ELIMINAR', 'recibo_cancelacion',
            'ID Cancelación:' || old.idcancelacion
            || ', Mes Año='
            || (SELECT ma.idmes || '/' || ma.ano FROM mesano ma WHERE ma.idmesano = old.idmesano)
            || ', Fecha=' || old.fecha || ', Acta=' || old.acta
            || ', Directivo='
            || (SELECT d.nombre FROM directivo d WHERE d.iddirectivo = old.iddirectivo)
            || ', Cantidad=' || old.cantidad || ', Importe=' || old.importe);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_recibo_cancelacion() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_recibo_entrega() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'INSERTAR', 'recibo_entrega',
            'ID Acta entrega:' || new.idactaentrega
            || ', Lector=' || (SELECT l.nombre FROM lectorcobrador l WHERE l.idlector = new.idlector)
            || ', Fecha=' || new.fecha || ', Cantidad=' || new.cantidad
            || ', Importe=' || new.importe);
  ELSIF TG_OP = 'UPDATE' THEN
    IF old.idlector <> new.idlector THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_entrega',
              'ID Acta entrega:' || new.idactaentrega
              || ', Lector=' || (SELECT l.nombre FROM lectorcobrador l WHERE l.idlector = old.idlector)
              || ', Cambiado por '
              || (SELECT l.nombre FROM lectorcobrador l WHERE l.idlector = new.idlector));
    END IF;
    IF old.fecha <> new.fecha THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_entrega',
              'ID Acta entrega:' || new.idactaentrega
              || ', Fecha=' || old.fecha || ', Cambiado por ' || new.fecha);
    END IF;
    IF old.cantidad <> new.cantidad THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_entrega',
              'ID Acta entrega:' || new.idactaentrega
              || ', Cantidad=' || old.cantidad || ', Cambiado por ' || new.cantidad);
    END IF;
    IF old.importe <> new.importe THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'recibo_entrega',
              'ID Acta entrega:' || new.idactaentrega
              || ', Importe=' || old.importe || ', Cambiado por ' || new.importe);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'ELIMINAR', 'recibo_entrega',
            'ID Acta entrega:' || old.idactaentrega
            || ', Lector=' || (SELECT l.nombre FROM lectorcobrador l WHERE l.idlector = old.idlector)
            || ', Fecha=' || old.fecha || ', Cantidad=' || old.cantidad
            || ', Importe=' || old.importe);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_recibo_entrega() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_ruta_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'ruta',
          'idruta:' || old.idruta || ', Paralizada=' || quote_literal(old.paralizada)
          || ', Procesado=' || quote_literal(old.procesado)
          || ', Alcantarillado paralizado=' || quote_literal(old.paralizadoalc));
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_ruta_del() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_ruta_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'INSERTAR', 'ruta',
            'idruta:' || new.idruta || ', Paralizada=' || new.paralizada
            || ', Procesado=' || new.procesado
            || ', Alcantarillado paralizado=' || new.paralizadoalc);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_ruta_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_ruta_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF old.paralizada <> new.paralizada THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'ruta',
            'Paralizada=' || old.paralizada || ' cambiado por ' || new.paralizada);
  END IF;
  IF old.procesado <> new.procesado THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'ruta',
            'Procesado=' || old.procesado || ' cambiado por ' || new.procesado);
  END IF;
  IF old.paralizadoalc <> new.paralizadoalc THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'MODIFICAR', 'ruta',
            'Alcantarillado paralizado=' || old.paralizadoalc || ' cambiado por ' || new.paralizadoalc);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_ruta_mod() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_tipometro() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'INSERTAR', 'tipometro',
            'id Tipo metro=' || new.idtipometro || ', Modelo:' || new.modelo
            || ', Diámetro=' || new.diametro || ', Digitos enteros=' || new.digitosenteros
            || ', Meses de vida util=' || new.mesesvidautil);
  ELSIF TG_OP = 'UPDATE' THEN
    IF old.modelo <> new.modelo THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'tipometro',
              'id Tipo metro=' || new.idtipometro
              || ', Modelo:' || old.modelo || ', cambiado por ' || new.modelo);
    END IF;
    IF old.diametro <> new.diametro THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'tipometro',
              'id Tipo metro=' || new.idtipometro
              || ', Diametro:' || old.diametro || ', cambiado por ' || new.diametro);
    END IF;
    IF old.digitosenteros <> new.digitosenteros THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'tipometro',
              'id Tipo metro=' || new.idtipometro
              || ', Dígitos enteros:' || old.digitosenteros || ', cambiado por ' || new.digitosenteros);
    END IF;
    IF old.mesesvidautil <> new.mesesvidautil THEN
      INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
      VALUES (now(), current_user, 'MODIFICAR', 'tipometro',
              'id Tipo metro=' || new.idtipometro
              || ', Meses de vida útil:' || old.mesesvidautil || ', cambiado por ' || new.mesesvidautil);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
    VALUES (now(), current_user, 'ELIMINAR', 'tipometro',
            'id Tipo metro=' || old.idtipometro || ', Modelo:' || old.modelo
            || ', Diámetro=' || old.diametro || ', Digitos enteros=' || old.digitosenteros
            || ', Meses de vida util=' || old.mesesvidautil);
  END IF;
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_tipometro() OWNER TO "Tarvo";

-- Every application user has a login role of exactly its name: the name goes in as a
-- quoted identifier, so letter case, blanks and quotes all become part of the role name.
CREATE OR REPLACE FUNCTION bit_user_del() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'ELIMINAR', 'usuario', 'usuario= ' || old.usuario);
  EXECUTE format('DROP ROLE %I', old.usuario);
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_user_del() OWNER TO "Tarvo";

-- The role password goes in as a SCRAM-SHA-256 verifier written in as a complete string
-- literal when the script is installed: it lets the role log in with the password without
-- the password itself being readable in the catalog. The body uses its own dollar tag so
-- that nothing in the literal can end the body early the way a bare $$ in it would. A
-- failing CREATE ROLE is raised again with only its code and message, so that the
-- statement, verifier included, does not reach the error's context.
CREATE OR REPLACE FUNCTION bit_user_ins() RETURNS trigger
    LANGUAGE plpgsql
    AS $bit_user_ins$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'INSERTAR', 'usuario', 'usuario= ' || new.usuario);
  BEGIN
    EXECUTE format('CREATE ROLE %I LOGIN ENCRYPTED PASSWORD %L SUPERUSER INHERIT CREATEDB CREATEROLE REPLICATION',
                   new.usuario, {{ClaveRol}});
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING ERRCODE = SQLSTATE, MESSAGE = SQLERRM;
  END;
  RETURN new;
END;
$bit_user_ins$;
ALTER FUNCTION public.bit_user_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_user_mod() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
BEGIN
  INSERT INTO bitacora (fecha, usuario, accion, tabla, detalles)
  VALUES (now(), current_user, 'MODIFICAR', 'usuario',
          'usuario= ' || old.usuario || ': Cambio de contraseña');
  RETURN new;
END;
$$;
ALTER FUNCTION public.bit_user_mod() OWNER TO "Tarvo";

-- The pipeline: each row inserted into bitacora goes to usuario_bitacora (by column
-- position, keeping bitacora's id) and is then deleted from bitacora, so that bitacora is
-- empty after every statement. Each step touches only its own row: rows deleted earlier in
-- the same transaction cannot be pruned before it ends, so a step that read bitacora whole
-- would cost more with every fact that a long transaction (a month's billing run) logs.
-- The delete finds its row through this index, which the planner must use even when the
-- statistics say bitacora is empty (as it is between statements): a plan that scans the
-- table, cached by the first calls of a session, would read every dead row at every step.
DROP INDEX IF EXISTS bitacora_idx;
CREATE INDEX bitacora_idx ON bitacora USING btree (id);

CREATE OR REPLACE FUNCTION bit_usuario_bitacora_ins()
  RETURNS trigger AS
$BODY$
BEGIN
  DELETE FROM bitacora WHERE id = new.id;
  RETURN new;
END;
$BODY$
  LANGUAGE plpgsql VOLATILE
  COST 100
  SET enable_seqscan = off;
ALTER FUNCTION bit_usuario_bitacora_ins() OWNER TO "Tarvo";

CREATE OR REPLACE FUNCTION bit_bitacora_ins()
  RETURNS trigger AS
$BODY$
BEGIN
  INSERT INTO usuario_bitacora SELECT new.*;
  RETURN new;
END;
$BODY$
  LANGUAGE plpgsql VOLATILE
  COST 100;
ALTER FUNCTION bit_bitacora_ins() OWNER TO "Tarvo";

DROP TRIGGER IF EXISTS ins_bitacora ON bitacora;
CREATE TRIGGER ins_bitacora AFTER INSERT ON bitacora FOR EACH ROW EXECUTE PROCEDURE bit_bitacora_ins();
DROP TRIGGER IF EXISTS ins_usuario_bitacora ON usuario_bitacora;
CREATE TRIGGER ins_usuario_bitacora AFTER INSERT ON usuario_bitacora FOR EACH ROW EXECUTE PROCEDURE bit_usuario_bitacora_ins();
-- Rows that stood in bitacora while it had no trigger go to the log now, each once.
WITH sueltas AS (DELETE FROM bitacora RETURNING *)
INSERT INTO usuario_bitacora SELECT * FROM sueltas;
DROP TRIGGER IF EXISTS del_contrato ON contrato;
CREATE TRIGGER del_contrato AFTER DELETE ON contrato FOR EACH ROW EXECUTE PROCEDURE bit_contrato_del();
DROP TRIGGER IF EXISTS del_metro ON metro;
CREATE TRIGGER del_metro AFTER DELETE ON metro FOR EACH ROW EXECUTE PROCEDURE bit_metro_del();
DROP TRIGGER IF EXISTS del_metro_consumo ON metro_consumo;
CREATE TRIGGER del_metro_consumo AFTER DELETE ON metro_consumo FOR EACH ROW EXECUTE PROCEDURE bit_metro_consumo_del();
DROP TRIGGER IF EXISTS del_metro_roto ON metro_roto;
CREATE TRIGGER del_metro_roto AFTER DELETE ON metro_roto FOR EACH ROW EXECUTE PROCEDURE bit_metro_roto();
DROP TRIGGER IF EXISTS del_pagoadel ON pagoadel;
CREATE TRIGGER del_pagoadel AFTER DELETE ON pagoadel FOR EACH ROW EXECUTE PROCEDURE bit_pagoadel_del();
DROP TRIGGER IF EXISTS del_pagoadel_contrato ON pagoadel_contrato;
CREATE TRIGGER del_pagoadel_contrato AFTER DELETE ON pagoadel_contrato FOR EACH ROW EXECUTE PROCEDURE bit_pagoadel_contrato_del();
DROP TRIGGER IF EXISTS del_recibo ON recibo;
CREATE TRIGGER del_recibo AFTER DELETE ON recibo FOR EACH ROW EXECUTE PROCEDURE bit_recibo();
DROP TRIGGER IF EXISTS del_recibo_cancelacion ON recibo_cancelacion;
CREATE TRIGGER del_recibo_cancelacion AFTER DELETE ON recibo_cancelacion FOR EACH ROW EXECUTE PROCEDURE bit_recibo_cancelacion();
DROP TRIGGER IF EXISTS del_recibo_entrega ON recibo_entrega;
CREATE TRIGGER del_recibo_entrega AFTER DELETE ON recibo_entrega FOR EACH ROW EXECUTE PROCEDURE bit_recibo_entrega();
DROP TRIGGER IF EXISTS del_ruta ON ruta;
CREATE TRIGGER del_ruta AFTER DELETE ON ruta FOR EACH ROW EXECUTE PROCEDURE bit_ruta_del();
DROP TRIGGER IF EXISTS del_tipometro ON tipometro;
CREATE TRIGGER del_tipometro AFTER DELETE ON tipometro FOR EACH ROW EXECUTE PROCEDURE bit_tipometro();
DROP TRIGGER IF EXISTS del_user ON usuario;
CREATE TRIGGER del_user AFTER DELETE ON usuario FOR EACH ROW EXECUTE PROCEDURE bit_user_del();
DROP TRIGGER IF EXISTS ins_contrato ON contrato;
CREATE TRIGGER ins_contrato BEFORE INSERT ON contrato FOR EACH ROW EXECUTE PROCEDURE bit_contrato_ins();
DROP TRIGGER IF EXISTS ins_metro ON metro;
CREATE TRIGGER ins_metro BEFORE INSERT ON metro FOR EACH ROW EXECUTE PROCEDURE bit_metro_ins();
DROP TRIGGER IF EXISTS ins_metro_consumo ON metro_consumo;
CREATE TRIGGER ins_metro_consumo BEFORE INSERT ON metro_consumo FOR EACH ROW EXECUTE PROCEDURE bit_metro_consumo_ins();
DROP TRIGGER IF EXISTS ins_metro_roto ON metro_roto;
CREATE TRIGGER ins_metro_roto BEFORE INSERT ON metro_roto FOR EACH ROW EXECUTE PROCEDURE bit_metro_roto();
DROP TRIGGER IF EXISTS ins_pagoadel ON pagoadel;
CREATE TRIGGER ins_pagoadel BEFORE INSERT ON pagoadel FOR EACH ROW EXECUTE PROCEDURE bit_pagoadel_ins();
DROP TRIGGER IF EXISTS ins_pagoadel_contrato ON pagoadel_contrato;
CREATE TRIGGER ins_pagoadel_contrato BEFORE INSERT ON pagoadel_contrato FOR EACH ROW EXECUTE PROCEDURE bit_pagoadel_contrato_ins();
DROP TRIGGER IF EXISTS ins_recibo_cancelacion ON recibo_cancelacion;
CREATE TRIGGER ins_recibo_cancelacion BEFORE INSERT ON recibo_cancelacion FOR EACH ROW EXECUTE PROCEDURE bit_recibo_cancelacion();
DROP TRIGGER IF EXISTS ins_recibo_entrega ON recibo_entrega;
CREATE TRIGGER ins_recibo_entrega BEFORE INSERT ON recibo_entrega FOR EACH ROW EXECUTE PROCEDURE bit_recibo_entrega();
DROP TRIGGER IF EXISTS ins_ruta ON ruta;
CREATE TRIGGER ins_ruta BEFORE INSERT ON ruta FOR EACH ROW EXECUTE PROCEDURE bit_ruta_ins();
DROP TRIGGER IF EXISTS ins_tipometro ON tipometro;
CREATE TRIGGER ins_tipometro BEFORE INSERT ON tipometro FOR EACH ROW EXECUTE PROCEDURE bit_tipometro();
DROP TRIGGER IF EXISTS ins_user ON usuario;
CREATE TRIGGER ins_user BEFORE INSERT ON usuario FOR EACH ROW EXECUTE PROCEDURE bit_user_ins();
DROP TRIGGER IF EXISTS mod_contrato ON contrato;
CREATE TRIGGER mod_contrato BEFORE UPDATE ON contrato FOR EACH ROW EXECUTE PROCEDURE bit_contrato_mod();
DROP TRIGGER IF EXISTS mod_metro ON metro;
CREATE TRIGGER mod_metro BEFORE UPDATE ON metro FOR EACH ROW EXECUTE PROCEDURE bit_metro_mod();
DROP TRIGGER IF EXISTS mod_metro_consumo ON metro_consumo;
CREATE TRIGGER mod_metro_consumo BEFORE UPDATE ON metro_consumo FOR EACH ROW EXECUTE PROCEDURE bit_metro_consumo_mod();
DROP TRIGGER IF EXISTS mod_metro_roto ON metro_roto;
CREATE TRIGGER mod_metro_roto BEFORE UPDATE ON metro_roto FOR EACH ROW EXECUTE PROCEDURE bit_metro_roto();
DROP TRIGGER IF EXISTS mod_pagoadel ON pagoadel;
CREATE TRIGGER mod_pagoadel BEFORE UPDATE ON pagoadel FOR EACH ROW EXECUTE PROCEDURE bit_pagoadel_mod();
DROP TRIGGER IF EXISTS mod_pagoadel_contrato ON pagoadel_contrato;
CREATE TRIGGER mod_pagoadel_contrato BEFORE UPDATE ON pagoadel_contrato FOR EACH ROW EXECUTE PROCEDURE bit_pagoadel_contrato_mod();
DROP TRIGGER IF EXISTS mod_recibo ON recibo;
CREATE TRIGGER mod_recibo BEFORE UPDATE ON recibo FOR EACH ROW EXECUTE PROCEDURE bit_recibo();
DROP TRIGGER IF EXISTS mod_recibo_cancelacion ON recibo_cancelacion;
CREATE TRIGGER mod_recibo_cancelacion BEFORE UPDATE ON recibo_cancelacion FOR EACH ROW EXECUTE PROCEDURE bit_recibo_cancelacion();
DROP TRIGGER IF EXISTS mod_recibo_entrega ON recibo_entrega;
CREATE TRIGGER mod_recibo_entrega BEFORE UPDATE ON recibo_entrega FOR EACH ROW EXECUTE PROCEDURE bit_recibo_entrega();
DROP TRIGGER IF EXISTS mod_ruta ON ruta;
CREATE TRIGGER mod_ruta BEFORE UPDATE ON ruta FOR EACH ROW EXECUTE PROCEDURE bit_ruta_mod();
DROP TRIGGER IF EXISTS mod_tipometro ON tipometro;
CREATE TRIGGER mod_tipometro BEFORE UPDATE ON tipometro FOR EACH ROW EXECUTE PROCEDURE bit_tipometro();
DROP TRIGGER IF EXISTS mod_user ON usuario;
CREATE TRIGGER mod_user BEFORE UPDATE ON usuario FOR EACH ROW EXECUTE PROCEDURE bit_user_mod();

REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA public FROM postgres;
GRANT ALL ON SCHEMA public TO postgres;
GRANT ALL ON SCHEMA public TO PUBLIC;
REVOKE ALL ON SCHEMA public FROM "Tarvo";
GRANT ALL ON SCHEMA public TO "Tarvo";
