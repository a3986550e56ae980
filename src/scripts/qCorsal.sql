 SET statement_timeout = 0;
 SET client_encoding = 'SQL_ASCII';
 SET standard_conforming_strings = off;
 SET check_function_bodies = false;
 SET client_min_messages = warning;
 SET escape_string_warning = off;
 SET search_path = public, pg_catalog;
 SET default_tablespace = '';
 SET default_with_oids = false;
CREATE TABLE contrato (
    idruta smallint,
    consecutivo integer DEFAULT 0 NOT NULL,
    contrato integer NOT NULL,
    nucleo character varying(5),
    nombre character varying(35) NOT NULL,
    direccion character varying(30) NOT NULL,
    npersonas smallint NOT NULL,
    servacu character varying(1) NOT NULL,
    servalc character varying(1) NOT NULL,
    tipofacturado character varying(1) DEFAULT 0 NOT NULL,
    cerrado boolean DEFAULT false,
    servacu1 character varying(1),
    servalc1 character varying(1)
);
ALTER TABLE public.contrato OWNER TO "Tarvo";
DROP TABLE if exists ex_consumo_estado;
CREATE TABLE ex_consumo_estado (
    idoficina smallint NOT NULL,
    idmesano smallint DEFAULT 1 NOT NULL,
    idruta smallint NOT NULL,
    consumo integer DEFAULT 0,
    noconsumo integer DEFAULT 0,
    unalectura integer DEFAULT 0,
    total integer DEFAULT 0,
    rotos integer DEFAULT 0
)
WITH (OIDS=FALSE);
CREATE TABLE public.ex_tipometro (
    idtipometro smallint NOT NULL,
    modelo character varying(20),
    diametro smallint DEFAULT 0 NOT NULL,
    digitosenteros smallint DEFAULT 0 NOT NULL,
    mesesvidautil smallint DEFAULT 0 NOT NULL,
    CONSTRAINT ex_tipometro_pkey PRIMARY KEY (idtipometro)
)
WITH (OIDS=FALSE);
CREATE TABLE public.ex_contrato (
    idoficina smallint NOT NULL,
    idruta smallint,
    consecutivo integer DEFAULT 0 NOT NULL,
    contrato integer NOT NULL,
    nucleo character varying(5),
    nombre character varying(35) NOT NULL,
    direccion character varying(30) NOT NULL,
    npersonas smallint NOT NULL,
    servacu character varying(1) NOT NULL,
    servalc character varying(1) NOT NULL,
    tipofacturado character varying(1) DEFAULT 0 NOT NULL,
    cerrado boolean DEFAULT false,
    servacu1 character varying(1),
    servalc1 character varying(1)
);
ALTER TABLE public.ex_contrato OWNER TO "Tarvo";
CREATE TABLE metro (
    idmetro integer NOT NULL,
    idmesanoini smallint NOT NULL,
    contrato integer NOT NULL,
    idtipometro smallint NOT NULL,
    numeroserie character varying(15),
    fechainst date,
    lecturaanterior integer,
    idmesanofin smallint DEFAULT 0 NOT NULL,
    lecturaactual integer,
    consumo numeric DEFAULT 0 NOT NULL,
    npersonasanterior smallint DEFAULT 0 NOT NULL,
    importe numeric DEFAULT 0 NOT NULL,
    roto boolean DEFAULT false,
    mesesroto smallint DEFAULT 0 NOT NULL
);
ALTER TABLE public.metro OWNER TO "Tarvo";
CREATE TABLE public.ex_metro (
    idoficina smallint NOT NULL,
    idmetro integer NOT NULL,
    idmesanoini smallint NOT NULL,
    contrato integer NOT NULL,
    idtipometro smallint NOT NULL,
    numeroserie character varying(15),
    fechainst date,
    idmesanofin smallint DEFAULT 0 NOT NULL,
    lecturaactual integer,
    lecturaanterior integer,
    consumo numeric DEFAULT 0 NOT NULL,
    npersonasanterior smallint DEFAULT 0 NOT NULL,
    importe numeric DEFAULT 0 NOT NULL,
    roto boolean DEFAULT false,
    mesesroto smallint DEFAULT 0 NOT NULL,
    causa character varying(30)
);
ALTER TABLE public.ex_metro OWNER TO "Tarvo";
CREATE TABLE ruta (
    idruta smallint NOT NULL,
    paralizada boolean DEFAULT false,
    procesado boolean DEFAULT false,
    paralizadoalc boolean DEFAULT false
);
ALTER TABLE public.ruta OWNER TO "Tarvo";
CREATE VIEW contratosmetrados AS
    SELECT contrato.contrato
    FROM (ruta JOIN (contrato JOIN metro ON ((contrato.contrato = metro.contrato))) ON ((ruta.idruta = contrato.idruta)))
    WHERE (((ruta.paralizada = false) AND ((contrato.servacu)::text = 'S'::text)) AND (metro.idmesanofin = 0));
ALTER TABLE public.contratosmetrados OWNER TO "Tarvo";
CREATE VIEW contratosmetradosnorotos AS
    SELECT contrato.contrato
    FROM (contrato JOIN metro ON ((contrato.contrato = metro.contrato)))
    WHERE (((metro.idmesanofin = 0) AND (metro.roto = false)) AND (contrato.cerrado = false));
ALTER TABLE public.contratosmetradosnorotos OWNER TO "Tarvo";
CREATE TABLE directivo (
    iddirectivo smallint NOT NULL,
    nombre character varying(35) NOT NULL,
    cargo character varying(35)
);
ALTER TABLE public.directivo OWNER TO "Tarvo";
CREATE TABLE e_acu_met (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    consumo numeric,
    importe numeric
);
ALTER TABLE public.e_acu_met OWNER TO "Tarvo";
CREATE TABLE e_acu_met_par (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    consumo numeric,
    importe numeric
);
ALTER TABLE public.e_acu_met_par OWNER TO "Tarvo";
CREATE TABLE e_acu_met_roto (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    consumo numeric,
    importe numeric
);
ALTER TABLE public.e_acu_met_roto OWNER TO "Tarvo";
CREATE TABLE e_acu_nomet (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    importe numeric
);
ALTER TABLE public.e_acu_nomet OWNER TO "Tarvo";
CREATE TABLE e_acu_nomet_par (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    importe numeric
);
ALTER TABLE public.e_acu_nomet_par OWNER TO "Tarvo";
CREATE TABLE e_alc (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    importe numeric
);
ALTER TABLE public.e_alc OWNER TO "Tarvo";
CREATE TABLE e_alc_par (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contratos integer,
    npersonas integer,
    importe numeric
);
ALTER TABLE public.e_alc_par OWNER TO "Tarvo";
CREATE TABLE e_ventas (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    contacu integer,
    npersacu integer,
    importeacu numeric,
    contalc integer,
    npersalc integer,
    importealc numeric
);
ALTER TABLE public.e_ventas OWNER TO "Tarvo";
CREATE TABLE lectorcobrador (
    idlector smallint NOT NULL,
    nombre character varying(35) NOT NULL,
    ci character varying(11),
    fechacontrato date,
    localizaren text
);
ALTER TABLE public.lectorcobrador OWNER TO "Tarvo";
CREATE TABLE mesano (
    idmesano smallint DEFAULT 1 NOT NULL,
    idmes smallint,
    ano character varying(4)
);
ALTER TABLE public.mesano OWNER TO "Tarvo";
CREATE TABLE meses (
    idmes smallint NOT NULL,
    mes character varying(12)
);
ALTER TABLE public.meses OWNER TO "Tarvo";
CREATE TABLE metro_consumo (
    idmetro integer NOT NULL,
    idmesano smallint NOT NULL,
    npersonas smallint,
    lecturaactual integer,
    consumo numeric DEFAULT 0 NOT NULL,
    importe numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.metro_consumo OWNER TO "Tarvo";
CREATE TABLE metro_roto (
    idmetro integer NOT NULL,
    idmesanoini integer,
    idmesanofin integer
);
ALTER TABLE public.metro_roto OWNER TO "Tarvo";
CREATE TABLE metro_tarifas (
    id smallint,
    desde numeric NOT NULL,
    hasta numeric DEFAULT 0 NOT NULL,
    tarifa numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.metro_tarifas OWNER TO "Tarvo";
CREATE TABLE oficina (
    idoficina smallint NOT NULL,
    idprovincia smallint,
    provincia character varying(20),
    idempresa smallint,
    empresa character varying(50),
    idueb smallint,
    ueb character varying(50),
    idmunicipio smallint,
    municipio character varying(20),
    tarifaacu numeric DEFAULT 1 NOT NULL,
    tarifaalc numeric DEFAULT 0.30 NOT NULL,
    normaconsumo numeric DEFAULT 3 NOT NULL,
    tarifaxnorma numeric DEFAULT 0.25 NOT NULL,
    mesescalcpromedioconsumo smallint DEFAULT 3 NOT NULL,
    mesesmetroroto smallint DEFAULT 6 NOT NULL,
    prefoliada boolean DEFAULT false,
    foliada boolean DEFAULT false
);
ALTER TABLE public.oficina OWNER TO "Tarvo";
CREATE TABLE pagoadel (
    idvalepagoadel integer NOT NULL,
    idmesano smallint NOT NULL,
    fecha date NOT NULL,
    ano character varying(4) NOT NULL,
    vale character varying(5) NOT NULL,
    idlector smallint NOT NULL,
    cantidad integer DEFAULT 0 NOT NULL,
    importe numeric DEFAULT 0 NOT NULL,
    enproceso boolean DEFAULT true
);
ALTER TABLE public.pagoadel OWNER TO "Tarvo";
CREATE TABLE pagoadel_contrato (
    idvalepagoadel integer NOT NULL,
    contrato integer NOT NULL,
    pagado numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.pagoadel_contrato OWNER TO "Tarvo";
CREATE TABLE pagoadel_credito (
    contrato integer NOT NULL,
    credito numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.pagoadel_credito OWNER TO "Tarvo";
CREATE TABLE pagoadel_descuentos (
    idmesano smallint NOT NULL,
    contrato integer NOT NULL,
    descontado numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.pagoadel_descuentos OWNER TO "Tarvo";
CREATE TABLE prefoliar (
    idmesano smallint NOT NULL,
    contrato integer NOT NULL,
    tipofacturado character varying(1),
    importeacu numeric DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0 NOT NULL,
    folio character varying(8)
);
ALTER TABLE public.prefoliar OWNER TO "Tarvo";
CREATE VIEW qmesano AS
    SELECT mesano.idmesano, (((meses.mes)::text || '/'::text) || (mesano.ano)::text) AS mesano
    FROM (meses JOIN mesano ON ((meses.idmes = mesano.idmes)));
ALTER TABLE public.qmesano OWNER TO "Tarvo";
CREATE TABLE recibo (
    idrecibo integer NOT NULL,
    idmesano smallint DEFAULT 0 NOT NULL,
    contrato integer DEFAULT 0 NOT NULL,
    folio character varying(8),
    tipofacturado character varying(1) DEFAULT 0 NOT NULL,
    importeacu numeric DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0 NOT NULL,
    idactaentrega integer DEFAULT 0 NOT NULL,
    idvalepagorec integer DEFAULT 0 NOT NULL,
    idcancelacion integer DEFAULT 0 NOT NULL,
    CONSTRAINT check_tipofacturado CHECK ((((tipofacturado)::text = '0'::text) OR ((tipofacturado)::text = '1'::text) OR ((tipofacturado)::text = '2'::text)))
);
ALTER TABLE public.recibo OWNER TO "Tarvo";
CREATE TABLE recibo_cancelacion (
    idcancelacion integer NOT NULL,
    idmesano smallint NOT NULL,
    fecha date NOT NULL,
    ano character varying(4) NOT NULL,
    acta character varying(5) NOT NULL,
    iddirectivo smallint NOT NULL,
    cantidad integer DEFAULT 0 NOT NULL,
    importe numeric DEFAULT 0 NOT NULL,
    enproceso boolean DEFAULT true
);
ALTER TABLE public.recibo_cancelacion OWNER TO "Tarvo";
CREATE TABLE recibo_cancelacion_d (
    idcancelacion integer NOT NULL,
    idrecibo integer NOT NULL
);
ALTER TABLE public.recibo_cancelacion_d OWNER TO "Tarvo";
CREATE TABLE recibo_entrega (
    idactaentrega integer NOT NULL,
    idlector smallint,
    fecha date NOT NULL,
    cantidad integer DEFAULT 0 NOT NULL,
    importe numeric DEFAULT 0 NOT NULL,
    enproceso boolean DEFAULT true
);
ALTER TABLE public.recibo_entrega OWNER TO "Tarvo";
CREATE TABLE recibo_entrega_d (
    idactaentrega integer NOT NULL,
    idrecibo integer NOT NULL
);
ALTER TABLE public.recibo_entrega_d OWNER TO "Tarvo";
CREATE TABLE recibo_pago (
    idvalepagorec integer NOT NULL,
    idmesano smallint NOT NULL,
    idlector smallint NOT NULL,
    fecha date NOT NULL,
    ano character varying(4) NOT NULL,
    vale integer DEFAULT 0 NOT NULL,
    cantidad integer DEFAULT 0,
    importe numeric DEFAULT 0,
    enproceso boolean DEFAULT true
);
ALTER TABLE public.recibo_pago OWNER TO "Tarvo";
CREATE TABLE recibo_pago_d (
    idvalepagorec integer NOT NULL,
    idrecibo integer NOT NULL
);
ALTER TABLE public.recibo_pago_d OWNER TO "Tarvo";
CREATE TABLE ruta_mes (
    idruta smallint NOT NULL,
    idmesano smallint NOT NULL,
    cont integer DEFAULT 0 NOT NULL,
    npers integer DEFAULT 0 NOT NULL,
    contacu_nomet integer DEFAULT 0 NOT NULL,
    npersacu_nomet integer DEFAULT 0 NOT NULL,
    importeacu_nomet numeric DEFAULT 0 NOT NULL,
    contacu_nomet_par integer DEFAULT 0 NOT NULL,
    npersacu_nomet_par integer DEFAULT 0 NOT NULL,
    importeacu_nomet_par numeric DEFAULT 0 NOT NULL,
    contacu_met integer DEFAULT 0 NOT NULL,
    npersacu_met integer DEFAULT 0 NOT NULL,
    consumoacu_met numeric DEFAULT 0 NOT NULL,
    importeacu_met numeric DEFAULT 0 NOT NULL,
    contacu_met_par integer DEFAULT 0 NOT NULL,
    npersacu_met_par integer DEFAULT 0 NOT NULL,
    consumoacu_met_par numeric DEFAULT 0 NOT NULL,
    importeacu_met_par numeric DEFAULT 0 NOT NULL,
    contacu_met_roto integer DEFAULT 0 NOT NULL,
    npersacu_met_roto integer DEFAULT 0 NOT NULL,
    consumoacu_met_roto numeric DEFAULT 0 NOT NULL,
    importeacu_met_roto numeric DEFAULT 0 NOT NULL,
    contalc integer DEFAULT 0 NOT NULL,
    npersalc integer DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0 NOT NULL,
    contalc_par integer DEFAULT 0 NOT NULL,
    npersalc_par integer DEFAULT 0 NOT NULL,
    importealc_par numeric DEFAULT 0 NOT NULL,
    contacures integer DEFAULT 0 NOT NULL,
    npersacures integer DEFAULT 0 NOT NULL
);
ALTER TABLE public.ruta_mes OWNER TO "Tarvo";
CREATE TABLE servicio (
    idservicio character varying(1) NOT NULL,
    servicio character varying(50)
);
ALTER TABLE public.servicio OWNER TO "Tarvo";
CREATE TABLE tipometro (
    idtipometro smallint NOT NULL,
    modelo character varying(20),
    diametro smallint DEFAULT 0 NOT NULL,
    digitosenteros smallint DEFAULT 0 NOT NULL,
    mesesvidautil smallint DEFAULT 0 NOT NULL
);
ALTER TABLE public.tipometro OWNER TO "Tarvo";
CREATE TABLE tipousuario (
    idtipo character varying(1) NOT NULL,
    tipo character varying(15),
    diascaducaclave smallint
);
ALTER TABLE public.tipousuario OWNER TO "Tarvo";
CREATE TABLE usuario (
    usuario character varying(20) NOT NULL,
    clave character varying(50),
    idtipo character varying(1),
    fechacambio date
);
ALTER TABLE public.usuario OWNER TO "Tarvo";
CREATE TABLE usuario_claves (
    usuario character varying(20) NOT NULL,
    clave character varying(50) NOT NULL,
    fecha date
);
ALTER TABLE public.usuario_claves OWNER TO "Tarvo";
 insert into meses (idmes, mes) values (1,'Enero');
 insert into meses (idmes, mes) values (2,'Febrero');
 insert into meses (idmes, mes) values (3,'Marzo');
 insert into meses (idmes, mes) values (4,'Abril');
 insert into meses (idmes, mes) values (5,'Mayo');
 insert into meses (idmes, mes) values (6,'Junio');
 insert into meses (idmes, mes) values (7,'Julio');
 insert into meses (idmes, mes) values (8,'Agosto');
 insert into meses (idmes, mes) values (9,'Septiembre');
 insert into meses (idmes, mes) values (10,'Octubre');
 insert into meses (idmes, mes) values (11,'Noviembre');
 insert into meses (idmes, mes) values (12,'Diciembre');
 insert into tipousuario values (0,'Administrador',60);
 insert into tipousuario values (1,'Operador',90);
 insert into usuario (usuario, clave, idtipo, fechacambio) values ('Administrador',{{ClaveAdministradorInicial}},0,CURRENT_DATE);
 insert into usuario_claves (usuario, clave, fecha) values ('Administrador',{{ClaveAdministradorInicial}},CURRENT_DATE);
 insert into metro_tarifas (id, desde, hasta, tarifa) values (1,0.0,3.0,0.25);
 insert into metro_tarifas (id, desde, hasta, tarifa) values (2,3.0,4.5,0.50);
 insert into metro_tarifas (id, desde, hasta, tarifa) values (3,4.5,6.0,0.75);
 insert into metro_tarifas (id, desde, hasta, tarifa) values (4,6.0,7.5,1.00);
 insert into metro_tarifas (id, desde, hasta, tarifa) values (5,7.5,0.0,1.50);
 insert into oficina (idoficina, idprovincia, provincia, idempresa, empresa, idueb, ueb, idmunicipio, municipio, tarifaacu, tarifaalc, normaconsumo, tarifaxnorma, mesescalcpromedioconsumo, mesesmetroroto, prefoliada, foliada) 
 values(0,0,'NOMBRE PROVINCIA',0,'NOMBRE EMPRESA',0,'NOMBRE UEB',0,'NOMBRE MUNICIPIO',1.00,0.30,3.00,0.25,3,6,false,false);
 insert into servicio (idservicio, servicio) values ('N','No');
 insert into servicio (idservicio, servicio) values ('P','Paralizado');
 insert into servicio (idservicio, servicio) values ('S','Si');
ALTER TABLE ONLY contrato
    ADD CONSTRAINT contrato_pkey PRIMARY KEY (contrato);
ALTER TABLE ONLY directivo
    ADD CONSTRAINT directivo_pkey PRIMARY KEY (iddirectivo);
ALTER TABLE ONLY e_acu_met_par
    ADD CONSTRAINT e_acu_met_par_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_acu_met
    ADD CONSTRAINT e_acu_met_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_acu_met_roto
    ADD CONSTRAINT e_acu_met_roto_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_acu_nomet_par
    ADD CONSTRAINT e_acu_nomet_par_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_acu_nomet
    ADD CONSTRAINT e_acu_nomet_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_alc_par
    ADD CONSTRAINT e_alc_par_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_alc
    ADD CONSTRAINT e_alc_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY e_ventas
    ADD CONSTRAINT e_ventas_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY lectorcobrador
    ADD CONSTRAINT lectorcobrador_pkey PRIMARY KEY (idlector);
ALTER TABLE ONLY mesano
    ADD CONSTRAINT mesano_pkey PRIMARY KEY (idmesano);
ALTER TABLE ONLY meses
    ADD CONSTRAINT meses_pkey PRIMARY KEY (idmes);
ALTER TABLE ONLY metro_consumo
    ADD CONSTRAINT metro_consumo_pkey PRIMARY KEY (idmetro, idmesano);
ALTER TABLE ONLY metro
    ADD CONSTRAINT metro_pkey PRIMARY KEY (idmetro);
ALTER TABLE ONLY metro_roto
    ADD CONSTRAINT metro_roto_pkey PRIMARY KEY (idmetro);
ALTER TABLE ONLY metro_tarifas
    ADD CONSTRAINT metro_tarifas_pkey PRIMARY KEY (desde);
ALTER TABLE ONLY oficina
    ADD CONSTRAINT oficina_pkey PRIMARY KEY (idoficina);
ALTER TABLE ONLY pagoadel_contrato
    ADD CONSTRAINT pagoadel_contrato_pkey PRIMARY KEY (idvalepagoadel, contrato);
ALTER TABLE ONLY pagoadel_credito
    ADD CONSTRAINT pagoadel_credito_pkey PRIMARY KEY (contrato);
ALTER TABLE ONLY pagoadel_descuentos
    ADD CONSTRAINT pagoadel_descuentos_pkey PRIMARY KEY (idmesano, contrato);
ALTER TABLE ONLY pagoadel
    ADD CONSTRAINT pagoadel_pkey PRIMARY KEY (idvalepagoadel);
ALTER TABLE ONLY prefoliar
    ADD CONSTRAINT prefoliar_pkey PRIMARY KEY (idmesano, contrato);
ALTER TABLE ONLY recibo_cancelacion_d
    ADD CONSTRAINT recibo_cancelacion_d_pkey PRIMARY KEY (idcancelacion, idrecibo);
ALTER TABLE ONLY recibo_cancelacion
    ADD CONSTRAINT recibo_cancelacion_pkey PRIMARY KEY (idcancelacion);
ALTER TABLE ONLY recibo_entrega_d
    ADD CONSTRAINT recibo_entrega_d_pkey PRIMARY KEY (idactaentrega, idrecibo);
ALTER TABLE ONLY recibo_entrega
    ADD CONSTRAINT recibo_entrega_pkey PRIMARY KEY (idactaentrega);
ALTER TABLE ONLY recibo_pago_d
    ADD CONSTRAINT recibo_pago_d_pkey PRIMARY KEY (idvalepagorec, idrecibo);
ALTER TABLE ONLY recibo_pago
    ADD CONSTRAINT recibo_pago_pkey PRIMARY KEY (idvalepagorec);
ALTER TABLE ONLY recibo
    ADD CONSTRAINT recibo_pkey PRIMARY KEY (idrecibo);
ALTER TABLE ONLY ruta_mes
    ADD CONSTRAINT ruta_mes_pkey PRIMARY KEY (idruta, idmesano);
ALTER TABLE ONLY ruta
    ADD CONSTRAINT ruta_pkey PRIMARY KEY (idruta);
ALTER TABLE ONLY servicio
    ADD CONSTRAINT servicio_pkey PRIMARY KEY (idservicio);
ALTER TABLE ONLY tipometro
    ADD CONSTRAINT tipometro_pkey PRIMARY KEY (idtipometro);
ALTER TABLE ONLY tipousuario
    ADD CONSTRAINT tipousuario_pkey PRIMARY KEY (idtipo);
ALTER TABLE ONLY usuario_claves
    ADD CONSTRAINT usuario_claves_pkey PRIMARY KEY (usuario, clave);
ALTER TABLE ONLY usuario
    ADD CONSTRAINT usuario_pkey PRIMARY KEY (usuario);
CREATE UNIQUE INDEX recibo_cancelacion_ui ON recibo_cancelacion USING btree (ano, acta);
CREATE UNIQUE INDEX recibo_pago_ui ON recibo_pago USING btree (ano, vale);
CREATE UNIQUE INDEX metro_ui ON metro USING btree (idmesanoini, contrato);
CREATE INDEX fki_01 ON usuario USING btree (idtipo);
CREATE INDEX fki_02 ON contrato USING btree (idruta);
CREATE INDEX fki_03 ON recibo USING btree (idcancelacion);
CREATE INDEX fki_04 ON pagoadel USING btree (idlector);
CREATE INDEX fki_05 ON recibo_entrega USING btree (idlector);
CREATE INDEX fki_06 ON recibo_pago USING btree (idlector);
CREATE INDEX fki_07 ON recibo USING btree (idvalepagorec);
CREATE INDEX fki_08 ON recibo USING btree (idactaentrega);
CREATE INDEX fki_09 ON metro USING btree (idtipometro);
CREATE INDEX fki_10 ON recibo_cancelacion USING btree (iddirectivo);
CREATE INDEX fki_11 ON metro_consumo USING btree (idmesano);
CREATE INDEX fki_12 ON ruta_mes USING btree (idmesano);
CREATE INDEX fki_13 ON metro USING btree (contrato);
CREATE INDEX fki_14 ON recibo USING btree (contrato);
CREATE INDEX fki_15 ON pagoadel_contrato USING btree (contrato);
CREATE INDEX fki_16 ON contrato USING btree (servalc);
CREATE INDEX fki_17 ON pagoadel_descuentos USING btree (contrato);
CREATE INDEX fki_18 ON pagoadel USING btree (idmesano);
CREATE INDEX fki_19 ON recibo_cancelacion USING btree (idmesano);
CREATE INDEX fki_20 ON recibo_pago USING btree (idmesano);
CREATE INDEX fki_21 ON contrato USING btree (servacu);
CREATE UNIQUE INDEX recibo_idmesano_contrato_in ON recibo USING btree (idmesano, contrato);
CREATE UNIQUE INDEX mesano_idmesano_ano_in ON mesano USING btree (idmes, ano);
CREATE UNIQUE INDEX meses_mes_in ON meses USING btree (mes);
ALTER TABLE ONLY contrato
    ADD CONSTRAINT contrato_idruta_fkey FOREIGN KEY (idruta) REFERENCES ruta(idruta) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY contrato
    ADD CONSTRAINT contrato_servacu_fkey FOREIGN KEY (servacu) REFERENCES servicio(idservicio);
ALTER TABLE ONLY contrato
    ADD CONSTRAINT contrato_servalc_fkey FOREIGN KEY (servalc) REFERENCES servicio(idservicio);
ALTER TABLE ONLY mesano
    ADD CONSTRAINT mesano_idmes_fkey FOREIGN KEY (idmes) REFERENCES meses(idmes);
ALTER TABLE ONLY metro_consumo
    ADD CONSTRAINT metro_consumo_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY metro_consumo
    ADD CONSTRAINT metro_consumo_idmetro_fkey FOREIGN KEY (idmetro) REFERENCES metro(idmetro) ON UPDATE CASCADE;
ALTER TABLE ONLY metro
    ADD CONSTRAINT metro_contrato_fkey FOREIGN KEY (contrato) REFERENCES contrato(contrato) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY metro
    ADD CONSTRAINT metro_idtipometro_fkey FOREIGN KEY (idtipometro) REFERENCES tipometro(idtipometro) ON UPDATE CASCADE;
ALTER TABLE ONLY pagoadel_contrato
    ADD CONSTRAINT pagoadel_contrato_contrato_fkey FOREIGN KEY (contrato) REFERENCES contrato(contrato) ON UPDATE CASCADE;
ALTER TABLE ONLY pagoadel_contrato
    ADD CONSTRAINT pagoadel_contrato_idvalepagoadel_fkey FOREIGN KEY (idvalepagoadel) REFERENCES pagoadel(idvalepagoadel) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY pagoadel_credito
    ADD CONSTRAINT pagoadel_credito_contrato_fkey FOREIGN KEY (contrato) REFERENCES contrato(contrato) ON UPDATE CASCADE;
ALTER TABLE ONLY pagoadel_descuentos
    ADD CONSTRAINT pagoadel_descuentos_contrato_fkey FOREIGN KEY (contrato) REFERENCES contrato(contrato) ON UPDATE CASCADE ON DELETE RESTRICT;
ALTER TABLE ONLY pagoadel
    ADD CONSTRAINT pagoadel_idlector_fkey FOREIGN KEY (idlector) REFERENCES lectorcobrador(idlector) ON UPDATE CASCADE;
ALTER TABLE ONLY pagoadel
    ADD CONSTRAINT pagoadel_mesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE RESTRICT;
ALTER TABLE ONLY recibo_cancelacion
    ADD CONSTRAINT recibo_cancalacion_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY recibo_cancelacion_d
    ADD CONSTRAINT recibo_cancelacion_d_idcancelacion_fkey FOREIGN KEY (idcancelacion) REFERENCES recibo_cancelacion(idcancelacion) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY recibo_cancelacion
    ADD CONSTRAINT recibo_cancelacion_iddirectivo_fkey FOREIGN KEY (iddirectivo) REFERENCES directivo(iddirectivo) ON UPDATE CASCADE;
ALTER TABLE ONLY recibo
    ADD CONSTRAINT recibo_contrato_fkey FOREIGN KEY (contrato) REFERENCES contrato(contrato) ON UPDATE CASCADE;
ALTER TABLE ONLY recibo_entrega_d
    ADD CONSTRAINT recibo_entrega_d_idactaentrega_fkey FOREIGN KEY (idactaentrega) REFERENCES recibo_entrega(idactaentrega) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY recibo_entrega
    ADD CONSTRAINT recibo_entrega_idlector_fkey FOREIGN KEY (idlector) REFERENCES lectorcobrador(idlector) ON UPDATE CASCADE;
ALTER TABLE ONLY recibo
    ADD CONSTRAINT recibo_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY recibo_pago_d
    ADD CONSTRAINT recibo_pago_d_idvalepagorec_fkey FOREIGN KEY (idvalepagorec) REFERENCES recibo_pago(idvalepagorec) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY recibo_pago
    ADD CONSTRAINT recibo_pago_idlector_fkey FOREIGN KEY (idlector) REFERENCES lectorcobrador(idlector) ON UPDATE CASCADE;
ALTER TABLE ONLY recibo_pago
    ADD CONSTRAINT recibo_pago_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ruta_mes
    ADD CONSTRAINT ruta_mes_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ruta_mes
    ADD CONSTRAINT ruta_mes_idruta_fkey FOREIGN KEY (idruta) REFERENCES ruta(idruta) ON UPDATE CASCADE;
ALTER TABLE ONLY usuario
    ADD CONSTRAINT usuario_idtipo_fkey FOREIGN KEY (idtipo) REFERENCES tipousuario(idtipo) ON UPDATE CASCADE;
