SET statement_timeout = 0;
SET client_encoding = 'SQL_ASCII';
SET standard_conforming_strings = off;
SET check_function_bodies = false;
SET client_min_messages = warning;
SET escape_string_warning = off;
SET search_path = public, pg_catalog;
SET default_tablespace = '';
SET default_with_oids = false;

CREATE TABLE public.contrato (
    idoficina smallint NOT NULL,
    idruta smallint,
    consecutivo integer NOT NULL DEFAULT 0,
    contrato integer NOT NULL,
    nucleo character varying(5),
    nombre character varying(35) NOT NULL,
    direccion character varying(30) NOT NULL,
    npersonas smallint NOT NULL,
    servacu character varying(1) NOT NULL,
    servalc character varying(1) NOT NULL,
    tipofacturado character varying(1) NOT NULL DEFAULT 0,
    cerrado boolean DEFAULT false,
    servacu1 character varying(1),
    servalc1 character varying(1)
);
ALTER TABLE public.contrato OWNER TO "Tarvo";

CREATE TABLE public.metro (
    idoficina smallint NOT NULL,
    idmetro integer NOT NULL,
    idmesanoini smallint NOT NULL,
    contrato integer NOT NULL,
    idtipometro smallint NOT NULL,
    numeroserie character varying(15),
    fechainst date,
    idmesanofin smallint NOT NULL DEFAULT 0,
    lecturaactual integer,
    lecturaanterior integer,
    consumo numeric NOT NULL DEFAULT 0,
    npersonasanterior smallint NOT NULL DEFAULT 0,
    importe numeric NOT NULL DEFAULT 0,
    roto boolean DEFAULT false,
    mesesroto smallint NOT NULL DEFAULT 0,
    causa character varying(30)
);
ALTER TABLE public.metro OWNER TO "Tarvo";

CREATE TABLE cuenta_pagoanticipado (
    idoficina smallint NOT NULL DEFAULT 0,
    idruta smallint NOT NULL DEFAULT 0,
    idmesano integer NOT NULL DEFAULT 0,
    descontado numeric NOT NULL DEFAULT 0,
    saldo numeric NOT NULL DEFAULT 0
);
ALTER TABLE public.cuenta_pagoanticipado OWNER TO "Tarvo";

CREATE TABLE cuentasxcobrar (
    idoficina smallint NOT NULL DEFAULT 0,
    idruta smallint NOT NULL DEFAULT 0,
    idmesano integer NOT NULL DEFAULT 0,
    total numeric NOT NULL DEFAULT 0,
    hasta30 numeric NOT NULL DEFAULT 0,
    hasta60 numeric NOT NULL DEFAULT 0,
    hasta90 numeric NOT NULL DEFAULT 0,
    hasta120 numeric NOT NULL DEFAULT 0,
    mas120 numeric NOT NULL DEFAULT 0,
    conttotal integer NOT NULL DEFAULT 0,
    conthasta30 integer NOT NULL DEFAULT 0,
    conthasta60 integer NOT NULL DEFAULT 0,
    conthasta90 integer NOT NULL DEFAULT 0,
    conthasta120 integer NOT NULL DEFAULT 0,
    contmas120 integer NOT NULL DEFAULT 0
);
ALTER TABLE public.cuentasxcobrar OWNER TO "Tarvo";

CREATE TABLE empresa (
    idempresa smallint NOT NULL,
    empresa character varying(25),
    folioinicial character varying(8) NOT NULL DEFAULT 'AA000001',
    normaconsumo double precision
);
ALTER TABLE public.empresa OWNER TO "Tarvo";

CREATE TABLE foliar (
    idoficina smallint NOT NULL DEFAULT 0,
    idmesano integer NOT NULL DEFAULT 0,
    idruta smallint NOT NULL DEFAULT 0,
    consecutivo integer DEFAULT 0,
    contrato integer NOT NULL DEFAULT 0,
    nucleo character varying(5),
    nombre character varying(35) NOT NULL,
    direccion character varying(30) NOT NULL,
    npersonas smallint NOT NULL,
    lecturaactual integer,
    lecturaanterior integer,
    consumo numeric,
    importeacu numeric NOT NULL DEFAULT 0,
    importealc numeric NOT NULL DEFAULT 0,
    folio character varying(8)
);
ALTER TABLE public.foliar OWNER TO "Tarvo";

CREATE TABLE folios (
    idoficina smallint NOT NULL DEFAULT 0,
    idruta smallint NOT NULL DEFAULT 0,
    idmesano integer NOT NULL DEFAULT 0,
    folioini character varying(8),
    foliofin character varying(8),
    cantcont integer NOT NULL DEFAULT 0,
    cantacu integer NOT NULL DEFAULT 0,
    importeacu numeric NOT NULL DEFAULT 0,
    cantalc integer NOT NULL DEFAULT 0,
    importealc numeric NOT NULL DEFAULT 0
);
ALTER TABLE public.folios OWNER TO "Tarvo";

CREATE TABLE mesano (
    idmesano integer NOT NULL DEFAULT 1,
    idmes smallint NOT NULL DEFAULT 0,
    ano character varying(4) NOT NULL
);
ALTER TABLE public.mesano OWNER TO "Tarvo";

CREATE TABLE meses (
    idmes smallint NOT NULL,
    mes character varying(12) NOT NULL
);
ALTER TABLE public.meses OWNER TO "Tarvo";

CREATE TABLE municipio (
    idmunicipio smallint NOT NULL,
    idueb smallint NOT NULL,
    municipio character varying(25) NOT NULL
);
ALTER TABLE public.municipio OWNER TO "Tarvo";

CREATE TABLE oficina (
    idoficina smallint NOT NULL,
    idmunicipio smallint NOT NULL,
    importada boolean DEFAULT false
);
ALTER TABLE public.oficina OWNER TO "Tarvo";

CREATE TABLE oficinames (
    idoficina smallint NOT NULL DEFAULT 0,
    idruta smallint NOT NULL DEFAULT 0,
    idmesano integer NOT NULL DEFAULT 0,
    cont integer NOT NULL DEFAULT 0,
    npers integer NOT NULL DEFAULT 0,
    contacu_nomet integer NOT NULL DEFAULT 0,
    npersacu_nomet integer NOT NULL DEFAULT 0,
    importeacu_nomet numeric NOT NULL DEFAULT 0,
    contacu_nomet_par integer NOT NULL DEFAULT 0,
    npersacu_nomet_par integer NOT NULL DEFAULT 0,
    importeacu_nomet_par numeric NOT NULL DEFAULT 0,
    contacu_met integer NOT NULL DEFAULT 0,
    npersacu_met integer NOT NULL DEFAULT 0,
    consumoacu_met numeric NOT NULL DEFAULT 0,
    importeacu_met numeric NOT NULL DEFAULT 0,
    contacu_met_par integer NOT NULL DEFAULT 0,
    npersacu_met_par integer NOT NULL DEFAULT 0,
    consumoacu_met_par numeric NOT NULL DEFAULT 0,
    importeacu_met_par numeric NOT NULL DEFAULT 0,
    contacu_met_roto integer NOT NULL DEFAULT 0,
    npersacu_met_roto integer NOT NULL DEFAULT 0,
    consumoacu_met_roto numeric NOT NULL DEFAULT 0,
    importeacu_met_roto numeric NOT NULL DEFAULT 0,
    contalc integer NOT NULL DEFAULT 0,
    npersalc integer NOT NULL DEFAULT 0,
    importealc numeric NOT NULL DEFAULT 0,
    contalc_par integer NOT NULL DEFAULT 0,
    npersalc_par integer NOT NULL DEFAULT 0,
    importealc_par numeric NOT NULL DEFAULT 0,
    contacures integer NOT NULL DEFAULT 0 NOT NULL,
    npersacures integer NOT NULL DEFAULT 0 NOT NULL
);
ALTER TABLE public.oficinames OWNER TO "Tarvo";

CREATE TABLE tipousuario (
    idtipo character varying(1) NOT NULL,
    tipo character varying(15),
    diascaducaclave smallint NOT NULL
);
ALTER TABLE public.tipousuario OWNER TO "Tarvo";

CREATE TABLE ueb (
    idueb smallint NOT NULL,
    idempresa smallint NOT NULL,
    ueb character varying(25) NOT NULL,
    foliado boolean DEFAULT false
);
ALTER TABLE public.ueb OWNER TO "Tarvo";

CREATE TABLE usuario (
    usuario character varying(20) NOT NULL,
    clave character varying(50) NOT NULL,
    idtipo character varying(1) NOT NULL,
    fechacambio date
);
ALTER TABLE public.usuario OWNER TO "Tarvo";

CREATE TABLE usuario_claves (
    usuario character varying(20) NOT NULL,
    clave character varying(50) NOT NULL,
    fecha date
);
ALTER TABLE public.usuario_claves OWNER TO "Tarvo";

ALTER TABLE ONLY cuenta_pagoanticipado ADD CONSTRAINT cuenta_pagoanticipado_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY cuentasxcobrar ADD CONSTRAINT cuentasxcobrar_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY empresa ADD CONSTRAINT empresa_pkey PRIMARY KEY (idempresa);
ALTER TABLE ONLY foliar ADD CONSTRAINT foliar_pkey PRIMARY KEY (idoficina, contrato);
ALTER TABLE ONLY folios ADD CONSTRAINT folios_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY mesano ADD CONSTRAINT mesano_pkey PRIMARY KEY (idmesano);
ALTER TABLE ONLY meses ADD CONSTRAINT meses_pkey PRIMARY KEY (idmes);
ALTER TABLE ONLY municipio ADD CONSTRAINT municipio_pkey PRIMARY KEY (idmunicipio);
ALTER TABLE ONLY oficina ADD CONSTRAINT oficina_pkey PRIMARY KEY (idoficina);
ALTER TABLE ONLY oficinames ADD CONSTRAINT oficinames_pkey PRIMARY KEY (idoficina, idruta, idmesano);
ALTER TABLE ONLY tipousuario ADD CONSTRAINT tipousuario_pkey PRIMARY KEY (idtipo);
ALTER TABLE ONLY ueb ADD CONSTRAINT ueb_pkey PRIMARY KEY (idueb);
ALTER TABLE ONLY usuario_claves ADD CONSTRAINT usuario_claves_pkey PRIMARY KEY (usuario, clave);
ALTER TABLE ONLY usuario ADD CONSTRAINT usuario_pkey PRIMARY KEY (usuario);

CREATE INDEX "EmpresaUEB" ON ueb USING btree (idempresa);
CREATE UNIQUE INDEX "PrimaryKey" ON ueb USING btree (idueb);
CREATE INDEX fki_ ON foliar USING btree (idmesano);
CREATE INDEX "fki_UEB" ON municipio USING btree (idueb);
CREATE INDEX fki_mesano ON oficinames USING btree (idmesano);
CREATE INDEX fki_mesano_cpa ON cuenta_pagoanticipado USING btree (idmesano);
CREATE INDEX fki_mesano_cxc ON cuentasxcobrar USING btree (idmesano);
CREATE INDEX fki_mesano_folios ON folios USING btree (idmesano);
CREATE INDEX fki_meses ON mesano USING btree (idmes);
CREATE INDEX fki_municipio ON oficina USING btree (idmunicipio);
CREATE INDEX "fki_tipoUsuario" ON usuario USING btree (idtipo);

ALTER TABLE ONLY cuenta_pagoanticipado ADD CONSTRAINT cuenta_pagoanticipado_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY cuenta_pagoanticipado ADD CONSTRAINT cuenta_pagoanticipado_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY cuentasxcobrar ADD CONSTRAINT cuentasxcobrar_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY cuentasxcobrar ADD CONSTRAINT cuentasxcobrar_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY foliar ADD CONSTRAINT foliar_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY foliar ADD CONSTRAINT foliar_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY folios ADD CONSTRAINT folios_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY folios ADD CONSTRAINT folios_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY mesano ADD CONSTRAINT mesano_idmes_fkey FOREIGN KEY (idmes) REFERENCES meses(idmes) ON UPDATE CASCADE;
ALTER TABLE ONLY municipio ADD CONSTRAINT municipio_idueb_fkey FOREIGN KEY (idueb) REFERENCES ueb(idueb) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY oficina ADD CONSTRAINT oficina_idmunicipio_fkey FOREIGN KEY (idmunicipio) REFERENCES municipio(idmunicipio) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY oficinames ADD CONSTRAINT oficinames_idmesano_fkey FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY oficinames ADD CONSTRAINT oficinames_idoficina_fkey FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ueb ADD CONSTRAINT ueb_idempresa_fkey FOREIGN KEY (idempresa) REFERENCES empresa(idempresa) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY usuario ADD CONSTRAINT usuario_idtipo_fkey FOREIGN KEY (idtipo) REFERENCES tipousuario(idtipo) ON UPDATE CASCADE;

INSERT INTO meses (idmes, mes) VALUES (1, 'Enero');
INSERT INTO meses (idmes, mes) VALUES (2, 'Febrero');
INSERT INTO meses (idmes, mes) VALUES (3, 'Marzo');
INSERT INTO meses (idmes, mes) VALUES (4, 'Abril');
INSERT INTO meses (idmes, mes) VALUES (5, 'Mayo');
INSERT INTO meses (idmes, mes) VALUES (6, 'Junio');
INSERT INTO meses (idmes, mes) VALUES (7, 'Julio');
INSERT INTO meses (idmes, mes) VALUES (8, 'Agosto');
INSERT INTO meses (idmes, mes) VALUES (9, 'Septiembre');
INSERT INTO meses (idmes, mes) VALUES (10, 'Octubre');
INSERT INTO meses (idmes, mes) VALUES (11, 'Noviembre');
INSERT INTO meses (idmes, mes) VALUES (12, 'Diciembre');
INSERT INTO tipousuario VALUES (0, 'Administrador', 60);
INSERT INTO tipousuario VALUES (1, 'Operador', 90);
INSERT INTO usuario (usuario, clave, idtipo, fechacambio) VALUES ('Administrador', {{ClaveAdministradorInicial}}, 0, CURRENT_DATE);
INSERT INTO usuario_claves (usuario, clave, fecha) VALUES ('Administrador', {{ClaveAdministradorInicial}}, CURRENT_DATE);
